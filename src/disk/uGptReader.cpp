#include "disk/uGptReader.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/Digest.h"
#include "platform/Strings.h"

namespace vk {

namespace {

// The array is 16 KiB on every disk the common tools make; 4 MiB leaves room for unusual but
// legal tables while keeping a damaged header from asking for gigabytes.
constexpr uint64_t kMaxEntryArrayBytes = 4ull << 20;
constexpr uint32_t kMinHeaderSize = 92;
constexpr uint32_t kMinEntrySize = 128;
constexpr uint32_t kMaxEntrySize = 4096;

struct TGptHeader {
  uint64_t MyLba = 0;
  uint64_t AlternateLba = 0;
  uint64_t FirstUsableLba = 0;
  uint64_t LastUsableLba = 0;
  TGuid DiskGuid;
  uint64_t EntryLba = 0;
  uint32_t EntryCount = 0;
  uint32_t EntrySize = 0;
  uint32_t EntryArrayCrc = 0;
};

// A header together with its verified entry array.
struct TGptTable {
  TGptHeader Header;
  std::vector<uint8_t> Entries;
};

uint64_t CeilDiv(uint64_t a, uint64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

// Reads and checks the header at `lba`. The text of a failure names what is wrong.
Result<TGptHeader> ReadHeader(platform::PhysicalDisk& disk, const TSectorGeometry& g,
                              uint64_t lba) {
  auto sector = ReadSectors(disk, g, lba, 1, g.SectorSize);
  if (!sector) return sector.error();
  uint8_t* p = sector->data();
  if (std::memcmp(p, "EFI PART", 8) != 0)
    return MakeError(kErrInvalidParameter, "no GPT signature");
  const uint32_t headerSize = Le32(p + 12);
  if (headerSize < kMinHeaderSize || headerSize > g.SectorSize)
    return MakeError(kErrInvalidParameter, "invalid header size " + std::to_string(headerSize));
  const uint32_t storedCrc = Le32(p + 16);
  std::memset(p + 16, 0, 4);
  if (platform::Crc32(p, headerSize) != storedCrc)
    return MakeError(kErrInvalidParameter, "header CRC mismatch");

  TGptHeader h;
  h.MyLba = Le64(p + 24);
  h.AlternateLba = Le64(p + 32);
  h.FirstUsableLba = Le64(p + 40);
  h.LastUsableLba = Le64(p + 48);
  h.DiskGuid = TGuid::FromDiskBytes(p + 56);
  h.EntryLba = Le64(p + 72);
  h.EntryCount = Le32(p + 80);
  h.EntrySize = Le32(p + 84);
  h.EntryArrayCrc = Le32(p + 88);

  if (h.MyLba != lba) return MakeError(kErrInvalidParameter, "header names another LBA");
  if (h.FirstUsableLba > h.LastUsableLba || h.LastUsableLba >= g.Sectors || h.FirstUsableLba < 2)
    return MakeError(kErrInvalidParameter, "usable range does not lie on the disk");
  if (h.EntrySize < kMinEntrySize || h.EntrySize > kMaxEntrySize || h.EntrySize % 8 != 0)
    return MakeError(kErrInvalidParameter, "invalid entry size " + std::to_string(h.EntrySize));
  const uint64_t arrayBytes = static_cast<uint64_t>(h.EntryCount) * h.EntrySize;
  if (h.EntryCount == 0 || arrayBytes > kMaxEntryArrayBytes)
    return MakeError(kErrInvalidParameter, "invalid entry count " + std::to_string(h.EntryCount));
  const uint64_t arraySectors = CeilDiv(arrayBytes, g.SectorSize);
  if (h.EntryLba < 2 || h.EntryLba >= g.Sectors || arraySectors > g.Sectors - h.EntryLba)
    return MakeError(kErrInvalidParameter, "entry array does not lie on the disk");
  const uint64_t arrayEnd = h.EntryLba + arraySectors;  // one past the last array sector
  const bool overlapsUsable = h.EntryLba <= h.LastUsableLba && arrayEnd > h.FirstUsableLba;
  const bool overlapsHeader = h.EntryLba <= lba && arrayEnd > lba;
  if (overlapsUsable || overlapsHeader)
    return MakeError(kErrInvalidParameter, "entry array overlaps the header or usable range");
  return h;
}

// Reads the header at `lba` and its entry array, checking the array's CRC.
Result<TGptTable> ReadTable(platform::PhysicalDisk& disk, const TSectorGeometry& g, uint64_t lba) {
  auto header = ReadHeader(disk, g, lba);
  if (!header) return header.error();
  const uint64_t arrayBytes = static_cast<uint64_t>(header->EntryCount) * header->EntrySize;
  auto entries = ReadSectors(disk, g, header->EntryLba, CeilDiv(arrayBytes, g.SectorSize),
                             kMaxEntryArrayBytes + g.SectorSize);
  if (!entries) return entries.error();
  entries->resize(static_cast<size_t>(arrayBytes));
  if (platform::Crc32(entries->data(), entries->size()) != header->EntryArrayCrc)
    return MakeError(kErrInvalidParameter, "entry array CRC mismatch");
  return TGptTable{*header, std::move(entries).value()};
}

// The UTF-16LE name of an entry, up to its first NUL, as UTF-8. Unpaired surrogates become
// U+FFFD so that a damaged name never yields invalid UTF-8.
std::string DecodeName(const uint8_t* p, size_t units) {
  std::string out;
  for (size_t i = 0; i < units; ++i) {
    char32_t u = Le16(p + 2 * i);
    if (u == 0) break;
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      const char32_t low = Le16(p + 2 * (i + 1));
      if (low >= 0xDC00 && low <= 0xDFFF) {
        out += EncodeUtf8(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
    out += EncodeUtf8(u);
  }
  return out;
}

Result<TDriveLayout> LayoutOf(const TGptTable& t, const TSectorGeometry& g) {
  TDriveLayout layout;
  layout.PartitionStyle = psGpt;
  layout.DiskId = t.Header.DiskGuid;
  layout.StartingUsableOffset = t.Header.FirstUsableLba * g.SectorSize;
  layout.UsableLength = (t.Header.LastUsableLba - t.Header.FirstUsableLba + 1) * g.SectorSize;
  uint32_t number = 0;
  for (uint32_t i = 0; i < t.Header.EntryCount; ++i) {
    const uint8_t* p = t.Entries.data() + static_cast<size_t>(i) * t.Header.EntrySize;
    TPartitionLayout e;
    e.PartitionStyle = psGpt;
    e.Gpt.PartitionType = TGuid::FromDiskBytes(p);
    if (e.Gpt.PartitionType.IsZero()) continue;  // an unused entry
    const uint64_t first = Le64(p + 32);
    const uint64_t last = Le64(p + 40);
    if (first > last || first < t.Header.FirstUsableLba || last > t.Header.LastUsableLba)
      return MakeError(kErrInvalidParameter, "GPT entry " + std::to_string(i + 1) +
                                                 " lies outside the usable range of the disk");
    e.Gpt.PartitionId = TGuid::FromDiskBytes(p + 16);
    e.Gpt.Attributes = Le64(p + 48);
    e.Gpt.Name = DecodeName(p + 56, 36);
    e.StartingOffset = first * g.SectorSize;
    e.PartitionLength = (last - first + 1) * g.SectorSize;
    e.PartitionNumber = ++number;
    layout.PartitionEntry.push_back(std::move(e));
  }
  return layout;
}

}  // namespace

Result<TDriveLayout> ReadGptLayout(platform::PhysicalDisk& disk, const TSectorGeometry& g) {
  auto primary = ReadTable(disk, g, 1);
  if (primary) return LayoutOf(*primary, g);

  // The backup header is where the primary one says, when the primary header itself is intact;
  // the last sector of the disk is where it belongs in any case.
  std::vector<uint64_t> candidates;
  auto primaryHeader = ReadHeader(disk, g, 1);
  if (primaryHeader && primaryHeader->AlternateLba != 1 && primaryHeader->AlternateLba < g.Sectors)
    candidates.push_back(primaryHeader->AlternateLba);
  if (candidates.empty() || candidates.front() != g.Sectors - 1) candidates.push_back(g.Sectors - 1);

  std::string faults = "primary GPT header: " + primary.error().text;
  for (uint64_t lba : candidates) {
    if (lba <= 1) continue;
    auto backup = ReadTable(disk, g, lba);
    if (backup) return LayoutOf(*backup, g);
    faults += "; backup GPT header at sector " + std::to_string(lba) + ": " + backup.error().text;
  }
  return MakeError(kErrInvalidParameter, "no usable GPT header (" + faults + ")");
}

}  // namespace vk
