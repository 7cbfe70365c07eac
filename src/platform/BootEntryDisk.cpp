// The write guard of DiskAccess::BootEntry. The ranges are read here from the raw partition table
// rather than by the disk layer's table reader, because the guard must sit where the disk is
// opened: no code above the platform can reach a disk that holds the system any other way.
#include "internal/BootEntryDisk.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Digest.h"
#include "LittleEndian.h"

namespace vk::platform::internal {

namespace {

// Half-open byte range of sector 0 that a boot-entry write may cover only with the bytes already
// there. The boot code in the 440 bytes before it may change.
constexpr size_t kTailBegin = 440;  // disk signature, partition table, boot signature
constexpr size_t kTailEnd = 512;
constexpr uint8_t kProtectiveType = 0xEE;
// The largest entry array the guard reads; the common tools write 16 KiB.
constexpr uint64_t kMaxEntryArrayBytes = 4ull << 20;
// The EFI system partition type C12A7328-F81F-11D2-BA4B-00A0C93EC93B in its on-disk byte order.
constexpr uint8_t kEspType[16] = {0x28, 0x73, 0x2A, 0xC1, 0x1F, 0xF8, 0xD2, 0x11,
                                  0xBA, 0x4B, 0x00, 0xA0, 0xC9, 0x3E, 0xC9, 0x3B};

Error TableError(const PhysicalDisk& disk, const std::string& what) {
  return MakeError(kErrInvalidParameter,
                   "disk " + std::to_string(disk.description().number) +
                       " cannot be opened for boot-entry writes: " + what);
}

// `ranges` without the bytes of `cut`.
std::vector<ByteRange> Without(const std::vector<ByteRange>& ranges, ByteRange cut) {
  std::vector<ByteRange> out;
  for (const ByteRange& r : ranges) {
    // Ranges are half-open, so a cut that only touches one end takes nothing away.
    if (cut.end <= r.begin || cut.begin >= r.end) {
      out.push_back(r);
      continue;
    }
    // A cut in the middle leaves two pieces: {0, 100} without {40, 60} gives {0, 40} and {60,
    // 100}. A cut over the whole range leaves none.
    if (r.begin < cut.begin) out.push_back({r.begin, cut.begin});
    if (cut.end < r.end) out.push_back({cut.end, r.end});
  }
  return out;
}

// Sorts by start, drops empty ranges and joins those that touch or overlap. The guard accepts a
// write only if a single range holds all of it, so {0, 10} and {10, 20} must become {0, 20}, or a
// write from 5 to 15 would be refused.
std::vector<ByteRange> Merged(std::vector<ByteRange> ranges) {
  std::sort(ranges.begin(), ranges.end(),
            [](const ByteRange& a, const ByteRange& b) { return a.begin < b.begin; });
  std::vector<ByteRange> out;
  for (const ByteRange& r : ranges) {
    if (r.begin >= r.end) continue;
    if (!out.empty() && r.begin <= out.back().end)
      out.back().end = std::max(out.back().end, r.end);
    else
      out.push_back(r);
  }
  return out;
}

// The sectors [first, first + count) in bytes, cut to the disk's end.
ByteRange Sectors(uint64_t first, uint64_t count, uint32_t sectorSize, uint64_t diskSize) {
  const uint64_t maxSectors = diskSize / sectorSize;
  const uint64_t begin = std::min(first, maxSectors);
  // Compares the count with the room left before adding, so begin + count cannot wrap. On a disk
  // of 1000 sectors, first 990 with count 20 ends at 1000; a first past the end gives an empty
  // range.
  const uint64_t end = std::min(maxSectors, count > maxSectors - begin ? maxSectors : begin + count);
  return {begin * sectorSize, end * sectorSize};
}

// Allows the EFI system partitions and the sectors before the first partition, less the GPT's own
// structures. `ranges` arrives with the sector 0 tail already filled in. The primary header and
// entry array must pass every check here; the backup copy is not tried, so a damaged primary means
// an error.
Result<BootEntryRanges> GptRanges(PhysicalDisk& disk, BootEntryRanges ranges) {
  const uint32_t ss = disk.sectorSize();
  const uint64_t sectors = disk.size() / ss;
  std::vector<uint8_t> header(ss);
  if (sectors < 3) return TableError(disk, "the disk is too small for a GPT");
  if (Status s = disk.Read(ss, header.data(), ss); !s) return s.error();
  const uint8_t* h = header.data();
  if (std::memcmp(h, "EFI PART", 8) != 0)
    return TableError(disk, "the protective MBR is not followed by a GPT header");
  const uint32_t headerSize = Le32(h + 12);
  // Keeps the CRC below inside the one sector read, and 92 bytes cover every field used here, up
  // to the array CRC at offset 88.
  if (headerSize < 92 || headerSize > ss) return TableError(disk, "the GPT header size is invalid");
  const uint32_t storedCrc = Le32(h + 16);
  // The header's CRC is computed with its own field as zero, so the stored value is taken out
  // first. `h` points into the same buffer and sees the change.
  std::memset(header.data() + 16, 0, 4);
  if (Crc32(h, headerSize) != storedCrc) return TableError(disk, "the GPT header CRC does not match");
  const uint64_t firstUsable = Le64(h + 40);
  const uint64_t lastUsable = Le64(h + 48);
  const uint64_t entryLba = Le64(h + 72);
  const uint32_t entryCount = Le32(h + 80);
  const uint32_t entrySize = Le32(h + 84);
  const uint64_t arrayBytes = uint64_t(entryCount) * entrySize;
  // Offset 24 holds the header's own sector, which is 1 for the primary. Keeping lastUsable below
  // the sector count also stops lastUsable + 1 from wrapping further down.
  if (Le64(h + 24) != 1 || firstUsable > lastUsable || lastUsable >= sectors)
    return TableError(disk, "the GPT header does not describe this disk");
  // At least 128 bytes per entry keeps the field reads in the loop inside the entry, and the upper
  // limit bounds the buffer allocated from values on the disk.
  if (entrySize < 128 || entrySize % 8 != 0 || entryCount == 0 || arrayBytes > kMaxEntryArrayBytes)
    return TableError(disk, "the GPT entry array is invalid");
  // Rounded up because the disk is read in whole sectors: 128 entries of 128 bytes are 16384
  // bytes, or 32 sectors of 512. The array CRC still covers arrayBytes alone.
  const uint64_t arraySectors = (arrayBytes + ss - 1) / ss;
  if (entryLba < 2 || entryLba >= sectors || arraySectors > sectors - entryLba)
    return TableError(disk, "the GPT entry array does not lie on the disk");
  std::vector<uint8_t> entries(arraySectors * ss);
  if (Status s = disk.Read(entryLba * ss, entries.data(), entries.size()); !s) return s.error();
  if (Crc32(entries.data(), arrayBytes) != Le32(h + 88))
    return TableError(disk, "the GPT entry array CRC does not match");

  std::vector<ByteRange> allowed;
  uint64_t firstStart = sectors;
  for (uint32_t i = 0; i < entryCount; ++i) {
    const uint8_t* e = entries.data() + uint64_t(i) * entrySize;
    if (std::all_of(e, e + 16, [](uint8_t b) { return b == 0; })) continue;
    const uint64_t first = Le64(e + 32);
    const uint64_t last = Le64(e + 40);
    if (first > last || last >= sectors) continue;  // an entry off the disk bounds nothing
    firstStart = std::min(firstStart, first);
    if (std::memcmp(e, kEspType, 16) == 0)
      allowed.push_back(Sectors(first, last - first + 1, ss, disk.size()));
  }
  // The cuts must follow every addition so that they also apply to an EFI system partition. With
  // the array in sectors 2 to 33 and the first partition at 2048, sectors 0 to 2047 go in and 1 to
  // 33 come out, leaving sector 0 and 34 to 2047.
  allowed.push_back(Sectors(0, firstStart, ss, disk.size()));
  // The header and entry array in front, everything past the usable area (the backup array and
  // header) and the backup header wherever the primary says it is: never a boot entry's place.
  allowed = Without(allowed, Sectors(1, entryLba + arraySectors - 1, ss, disk.size()));
  // The count runs past the disk's end on purpose; Sectors cuts it there.
  allowed = Without(allowed, Sectors(lastUsable + 1, sectors, ss, disk.size()));
  allowed = Without(allowed, Sectors(Le64(h + 32), 1, ss, disk.size()));
  ranges.gpt = true;
  ranges.allowed = Merged(std::move(allowed));
  return ranges;
}

// Passes reads, flushes and the description straight to the wrapped disk, and checks writes
// against ranges fixed at construction. A refused write is refused whole: nothing of it reaches
// the disk.
class BootEntryDisk final : public PhysicalDisk {
 public:
  BootEntryDisk(std::unique_ptr<PhysicalDisk> disk, BootEntryRanges ranges)
      : disk_(std::move(disk)), ranges_(std::move(ranges)) {}

  const DiskDescription& description() const override { return disk_->description(); }

  Status Read(uint64_t offset, void* buffer, size_t length) override {
    return disk_->Read(offset, buffer, length);
  }

  Status Write(uint64_t offset, const void* buffer, size_t length) override {
    if (length == 0) return disk_->Write(offset, buffer, length);
    // Tested before the addition, so offset + length cannot wrap to a small end that would seem to
    // fit.
    if (offset > UINT64_MAX - length) return Refuse(offset, length, "lies past any disk");
    const uint64_t end = offset + length;
    const bool inside = std::any_of(ranges_.allowed.begin(), ranges_.allowed.end(),
                                    [&](const ByteRange& r) { return r.begin <= offset && end <= r.end; });
    if (!inside) return Refuse(offset, length, "lies outside the boot partition and boot code");
    // Sector 0 is open for its boot code, so a write that reaches the tail must repeat the saved
    // bytes. For a full sector at offset 0, buffer bytes 440 to 511 are compared; a write that
    // ends at 440 skips this.
    if (offset < kTailEnd && end > kTailBegin) {
      const uint64_t from = std::max<uint64_t>(offset, kTailBegin);
      const uint64_t to = std::min<uint64_t>(end, kTailEnd);
      const auto* bytes = static_cast<const uint8_t*>(buffer);
      if (std::memcmp(bytes + (from - offset), ranges_.sectorZeroTail.data() + (from - kTailBegin),
                      to - from) != 0)
        return Refuse(offset, length, "would change the disk signature or partition table");
    }
    return disk_->Write(offset, buffer, length);
  }

  Status Flush() override { return disk_->Flush(); }

 private:
  Status Refuse(uint64_t offset, size_t length, const char* why) const {
    return MakeError(kErrAccessDenied,
                     "disk " + std::to_string(description().number) + ": the boot-entry write of " +
                         std::to_string(length) + " bytes at offset " + std::to_string(offset) +
                         " " + why + ", and is refused");
  }

  std::unique_ptr<PhysicalDisk> disk_;
  BootEntryRanges ranges_;
};

}  // namespace

// Reads the table in sector 0 and works out where writes may go. On an MBR disk these are the
// partitions marked active (0x80) and the sectors before the lowest partition start. A protective
// entry in whichever slot hands the work to GptRanges, and slots gathered before it are dropped.
Result<BootEntryRanges> ReadBootEntryRanges(PhysicalDisk& disk) {
  const uint32_t ss = disk.sectorSize();
  if (ss < kTailEnd || disk.size() < ss) return TableError(disk, "the disk has no sector 0");
  std::vector<uint8_t> mbr(ss);
  if (Status s = disk.Read(0, mbr.data(), ss); !s) return s.error();
  if (mbr[510] != 0x55 || mbr[511] != 0xAA)
    return TableError(disk, "sector 0 holds no partition table");
  BootEntryRanges ranges;
  // Must come before the slots are walked, since GptRanges receives this object and returns it
  // with the tail in it.
  std::memcpy(ranges.sectorZeroTail.data(), mbr.data() + kTailBegin, ranges.sectorZeroTail.size());

  struct Slot {
    uint8_t boot, type;
    uint32_t start, count;
  };
  std::vector<Slot> slots;
  for (int i = 0; i < 4; ++i) {
    const uint8_t* p = mbr.data() + 446 + 16 * i;
    Slot s{p[0], p[4], Le32(p + 8), Le32(p + 12)};
    // An empty slot must not count, or its start of 0 would pull firstStart down to 0 and close
    // the boot-code area.
    if (s.type == 0 || s.count == 0) continue;
    if (s.type == kProtectiveType) return GptRanges(disk, ranges);
    slots.push_back(s);
  }
  std::vector<ByteRange> allowed;
  uint64_t firstStart = disk.size() / ss;
  for (const Slot& s : slots) {
    // With partitions at sectors 2048 and 206848 and only the second active, sectors 0 to 2047 and
    // the second partition become writable.
    firstStart = std::min<uint64_t>(firstStart, s.start);
    if (s.boot == 0x80) allowed.push_back(Sectors(s.start, s.count, ss, disk.size()));
  }
  // Without any partition, the boot-code area is sector 0 alone.
  allowed.push_back(Sectors(0, slots.empty() ? 1 : firstStart, ss, disk.size()));
  ranges.allowed = Merged(std::move(allowed));
  return ranges;
}

// Takes ownership of the disk. The ranges must have been read from this same disk, because both
// the offsets and the sector 0 bytes of later writes are judged by them.
std::unique_ptr<PhysicalDisk> MakeBootEntryDisk(std::unique_ptr<PhysicalDisk> disk,
                                                BootEntryRanges ranges) {
  return std::make_unique<BootEntryDisk>(std::move(disk), std::move(ranges));
}

}  // namespace vk::platform::internal
