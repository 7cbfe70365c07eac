// The partition layout of one disk as the system's extended drive layout describes it, in a
// portable form: the same fields on both systems, whether they come from the Windows disk driver
// or from the project's own reader of the partition tables. The Windows 144-byte record is
// deliberately not used, so that the numbering logic and its tests do not depend on that system.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vk {

// Partition styles with the system's numbers: the numbering code stores them in `Style`.
enum TPartitionStyle : uint32_t { psMbr = 0, psGpt = 1, psRaw = 2 };

// A GUID in the system's field layout (the first three fields are numbers, the last eight bytes
// are kept in order), which is also how GPT stores them on disk in little-endian order.
struct TGuid {
  uint32_t Data1 = 0;
  uint16_t Data2 = 0;
  uint16_t Data3 = 0;
  std::array<uint8_t, 8> Data4{};

  bool IsZero() const;
  // "{C12A7328-F81F-11D2-BA4B-00A0C93EC93B}": upper-case, with braces.
  std::string ToString() const;
  // Parses the 36-character form, with or without braces, in any letter case; nullopt when the
  // text is not exactly such a GUID.
  static std::optional<TGuid> Parse(std::string_view text);
  // Decodes the 16 bytes of the on-disk GPT form. The caller guarantees 16 readable bytes.
  static TGuid FromDiskBytes(const uint8_t* bytes);

  friend bool operator==(const TGuid&, const TGuid&) = default;
};

// The MBR half of a layout entry.
struct TMbrPartitionLayout {
  uint8_t PartitionType = 0;
  bool BootIndicator = false;
  bool RecognizedPartition = false;
  uint32_t HiddenSectors = 0;  // sectors between the table that holds the entry and the partition
};

// The GPT half of a layout entry.
struct TGptPartitionLayout {
  TGuid PartitionType;
  TGuid PartitionId;
  uint64_t Attributes = 0;
  std::string Name;  // UTF-8, at most 36 UTF-16 units on disk
};

// One entry of a drive layout: a partition, an extended container, a link to the next
// extended boot record or an empty MBR slot (length 0).
struct TPartitionLayout {
  TPartitionStyle PartitionStyle = psMbr;
  uint64_t StartingOffset = 0;   // bytes
  uint64_t PartitionLength = 0;  // bytes
  uint32_t PartitionNumber = 0;  // the system's 1-based number; 0 for containers and empty slots
  bool RewritePartition = false;
  bool IsServicePartition = false;
  TMbrPartitionLayout Mbr;  // meaningful when PartitionStyle is psMbr
  TGptPartitionLayout Gpt;  // meaningful when PartitionStyle is psGpt
};

// The layout of a whole disk. MBR disks list four slots of the master boot record, then four
// slots per extended boot record in chain order, as the system's drive layout does; GPT disks
// list the used entries of the partition array in array order; a disk without a partition
// table has the style psRaw and no entries.
struct TDriveLayout {
  TPartitionStyle PartitionStyle = psRaw;
  uint32_t MbrSignature = 0;        // MBR disks: the disk signature at offset 440
  TGuid DiskId;                     // GPT disks
  uint64_t StartingUsableOffset = 0;  // GPT disks: first usable byte
  uint64_t UsableLength = 0;          // GPT disks: bytes from the first to the last usable LBA
  std::vector<TPartitionLayout> PartitionEntry;
};

}  // namespace vk
