// The UD area's anchor: the header sector at LBA 1 (with a backup copy at LBA 3) that says where
// the boot code and the two file stores lie. docs/ud-area.md is the format's description.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/Digest.h"

namespace vk::bootmedia::udarea {

constexpr uint32_t kSector = 512;
constexpr uint64_t kHeaderLba = 1;
constexpr uint64_t kConfigLba = 2;
constexpr uint64_t kBackupHeaderLba = 3;
constexpr uint64_t kBackupBootCodeLba = 4;
constexpr uint64_t kCoreLba = 64;
constexpr uint32_t kFormatVersion = 1;
constexpr size_t kBootCodeBytes = 440;  // MBR bytes 0..439; 440..511 belong to the partition table

// Bits of the header's flags field: how the area was made.
constexpr uint32_t kFlagZip = 1u << 0;
constexpr uint32_t kFlagChs = 1u << 1;
constexpr uint32_t kFlagAligned = 1u << 2;

struct UdHeader {
  uint32_t version = kFormatVersion;
  uint32_t flags = 0;
  uint64_t coreLba = kCoreLba;
  uint32_t coreSectors = 0;
  uint64_t primaryLba = 0;
  uint64_t primarySectors = 0;
  uint64_t extendedLba = 0;
  uint64_t extendedSectors = 0;  // 0: no extended store
  uint64_t areaEnd = 0;          // first sector after the area
  uint32_t bootCodeCrc = 0;      // CRC32 of MBR bytes 0..439 as written
  uint32_t configCrc = 0;        // CRC32 of the boot configuration sector (LBA 2)
  uint32_t coreCrc = 0;          // CRC32 of the core image sectors

  bool operator==(const UdHeader&) const = default;
};

// The header's checksums are CRC-32 as zip and PNG use it (reflected polynomial 0xEDB88320,
// initial and final inversion), computed by platform::Crc32.
using platform::Crc32;

std::array<uint8_t, kSector> EncodeHeader(const UdHeader& header);
// The header of a sector, or nothing when the magic, the version or the checksum is wrong.
std::optional<UdHeader> DecodeHeader(const uint8_t* sector);
// True when the sector starts with the header magic (valid or not).
bool HasHeaderMagic(const uint8_t* sector);

}  // namespace vk::bootmedia::udarea
