// Making and removing UD areas.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "fs/fat/FatVolume.h"
#include "fs/udarea/UdArea.h"
#include "fs/udarea/UdInternal.h"

namespace vk::bootmedia::udarea {

using namespace internal;

namespace {

// These two types are the ones MakeDataPartition can write; it takes the type that matches the
// file system Format really made, not the one the options asked for.
constexpr uint8_t kTypeFat32Lba = 0x0C;
constexpr uint8_t kTypeFat16Lba = 0x0E;
constexpr uint8_t kTypeGptProtective = 0xEE;
constexpr uint64_t kAlignSectors = 2048;  // 1 MiB
// With 512-byte sectors this is 4 MiB.
constexpr uint64_t kMinDataSectors = 8192;
// An MBR entry holds start and length as 32-bit numbers, so capping the end here keeps the casts
// in MakeDataPartition lossless.
constexpr uint64_t kMaxMbrSectors = 0xFFFFFFFFull;

// MBR boot code of a disk without UD area: int 18h hands the boot to the next device.
constexpr uint8_t kPassOnCode[] = {0xCD, 0x18, 0xF4, 0xEB, 0xFD};

struct UsedEntries {
  std::array<MbrEntry, 4> entries{};
  uint64_t firstStart = 0;  // lowest start of a used entry; 0 when the table is empty
};

// Reads the partition table and finds where the partitions begin. A sector without boot signature
// counts as an empty table, so the callers then treat the whole disk as free. Entries of type 0 or
// without sectors don't count: used entries starting at 4096 and 2048 give a firstStart of 2048.
Result<UsedEntries> ExamineTable(const MbrSector& mbr) {
  UsedEntries u;
  if (!HasBootSignature(mbr)) return u;
  u.entries = ReadEntries(mbr);
  for (const MbrEntry& e : u.entries) {
    if (e.type == kTypeGptProtective)
      return MakeError(kErrNotSupported, "disks with a GPT partition table are not supported");
    if (e.type != 0 && e.sectors != 0 && (u.firstStart == 0 || e.start < u.firstStart))
      u.firstStart = e.start;
  }
  return u;
}

// Places and formats the data partition that `force` creates over [from, end of disk).
Result<MbrEntry> MakeDataPartition(platform::PhysicalDisk& disk, uint64_t from,
                                   const FormatOptions& o) {
  Geometry g = o.zip ? ZipGeometry() : HardDiskGeometry();
  uint64_t diskSectors = disk.size() / kSector;
  // CHS wins over alignment when both are set; with neither, the partition starts on a track
  // boundary. With alignment alone, a `from` of 100000 becomes 100352, which is 49 times 2048.
  uint64_t unit = o.chs ? g.cylinderSectors() : o.align ? kAlignSectors : g.sectorsPerTrack;
  uint64_t start = RoundUp(from, unit);
  uint64_t end = std::min(o.chs ? RoundDown(diskSectors, unit) : diskSectors, kMaxMbrSectors);
  // The order of the two tests matters: the sectors are unsigned, so end - start would wrap to a
  // huge value if end lay before start.
  if (end <= start || end - start < kMinDataSectors)
    return MakeError(kErrInvalidParameter, "the disk is too small for a data partition");
  fat::LayoutRequest request;
  // FAT records how many sectors lie before its volume, so this must equal the start in the
  // partition entry below.
  request.hiddenSectors = uint32_t(start);
  request.sectorsPerTrack = uint16_t(g.sectorsPerTrack);
  request.heads = uint16_t(g.heads);
  // A partition too small for FAT32's cluster-count rule gets FAT16 even when FAT32 was asked
  // for; a partition too large for FAT16 needs --fat32.
  request.type = o.fat32 ? fat::FatChoice::Auto : fat::FatChoice::Fat16;
  auto made = fat::FatVolume::Format(disk, start * kSector, (end - start) * kSector, request);
  if (!made) return made.error();
  MbrEntry e;
  e.active = true;
  e.type = made->type == fat::FatType::Fat32 ? kTypeFat32Lba : kTypeFat16Lba;
  e.start = uint32_t(start);
  e.sectors = uint32_t(end - start);
  return e;
}

// Gives the disk an identifier in bytes 440..443 unless it has one, since operating systems
// recognise a disk by it. The lowest bit is forced on, so the new value can't be zero and a later
// call sees it as present.
void EnsureDiskSignature(MbrSector& mbr) {
  if (mbr[440] || mbr[441] || mbr[442] || mbr[443]) return;
  auto now = std::chrono::system_clock::now().time_since_epoch();
  uint32_t id = uint32_t(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) | 1u;
  for (int i = 0; i < 4; ++i) mbr[440 + size_t(i)] = uint8_t(id >> (8 * i));
}

// Writes the same encoded sector to both places; the backup is not touched when the main header
// fails.
Status WriteHeaders(platform::PhysicalDisk& disk, const UdHeader& h) {
  auto sector = EncodeHeader(h);
  if (Status s = WriteSectors(disk, kHeaderLba, sector.data(), 1); !s) return s;
  return WriteSectors(disk, kBackupHeaderLba, sector.data(), 1);
}

}  // namespace

// Builds a UD area and returns the header it wrote. The boot images and the area's layout are
// settled before the first write. After that the order is: erase the old header, write core and
// stores, then the MBR, backup code and configuration, and the new header last.
Result<UdHeader> FormatArea(platform::PhysicalDisk& disk, const FormatOptions& o,
                            const BootImages& images) {
  if (Status s = CheckSectorSize(disk); !s) return s.error();
  auto mbr = ReadMbr(disk);
  if (!mbr) return mbr.error();
  auto table = ExamineTable(*mbr);
  if (!table) return table.error();
  auto code = MakeBootCode(images.bootImg, kCoreLba);
  if (!code) return code.error();
  auto core = MakeCore(images.coreImg, kCoreLba);
  if (!core) return core.error();

  UdHeader h;
  h.flags = (o.zip ? kFlagZip : 0) | (o.chs ? kFlagChs : 0) | (o.align ? kFlagAligned : 0);
  h.coreLba = kCoreLba;
  h.coreSectors = uint32_t(core->size() / kSector);
  // A unit of 1 makes the rounding below a no-op. With a core of 100 sectors at LBA 64, the
  // primary store starts at 2048 when aligned and at 164 otherwise.
  const uint64_t unit = o.align ? kAlignSectors : 1;
  const uint64_t diskSectors = disk.size() / kSector;
  // Zero is refused too, because DecodeHeader rejects a header whose primary store is empty.
  if (o.primaryBytes == 0 || o.primaryBytes % kSector != 0)
    return MakeError(kErrInvalidParameter, "the primary data size must be a whole number of sectors");
  h.primaryLba = RoundUp(h.coreLba + h.coreSectors, unit);
  h.primarySectors = o.primaryBytes / kSector;
  h.extendedLba = RoundUp(h.primaryLba + h.primarySectors, unit);
  // Without --force the area must end before the first partition; with it the disk is ours.
  const uint64_t limit = !o.force && table->firstStart != 0 ? table->firstStart : diskSectors;
  // An explicit size of 0 means no extended store. Under force a missing size means the same,
  // which leaves the rest of the disk to the data partition.
  if (o.extendedBytes) {
    if (*o.extendedBytes % kSector != 0)
      return MakeError(kErrInvalidParameter, "the extended data size must be a whole number of sectors");
    h.extendedSectors = *o.extendedBytes / kSector;
  } else if (!o.force && limit > h.extendedLba) {
    // Without a requested size the store takes what is left before the limit, in whole units. With
    // alignment, a limit of 100000 and a start of 67584, the 32416 free sectors become 30720.
    h.extendedSectors = RoundDown(limit - h.extendedLba, unit);
    fat::LayoutRequest probe;
    probe.totalSectors = h.extendedSectors;
    if (!fat::PlanLayout(probe)) h.extendedSectors = 0;  // too little room for a store
  }
  // The position is cleared only now, because the size above was computed from it.
  if (h.extendedSectors == 0) h.extendedLba = 0;
  h.areaEnd = h.extendedSectors ? h.extendedLba + h.extendedSectors : h.primaryLba + h.primarySectors;
  // areaEnd is the first sector after the area, so a partition starting exactly there is no
  // conflict.
  if (h.areaEnd > limit) {
    return MakeError(kErrInvalidParameter, limit == diskSectors
                                               ? "the disk is too small for the UD area"
                                               : "the UD area does not fit before the first partition");
  }

  // The old header goes first: an interrupted format leaves a disk without UD area, never one
  // whose header describes half-written stores.
  if (Status s = ZeroSectors(disk, kHeaderLba, kCoreLba - kHeaderLba); !s) return s.error();
  if (Status s = WriteSectors(disk, h.coreLba, core->data(), h.coreSectors); !s) return s.error();
  Geometry g = GeometryFor(h.flags);
  if (Status s = FormatStore(disk, h.primaryLba, h.primarySectors, true, g); !s) return s.error();
  if (h.extendedSectors)
    if (Status s = FormatStore(disk, h.extendedLba, h.extendedSectors, false, g); !s) return s.error();
  // The new partition starts at areaEnd or later and replaces all four entries. Without force the
  // table bytes in the sector stay as they were read.
  if (o.force) {
    auto data = MakeDataPartition(disk, h.areaEnd, o);
    if (!data) return data.error();
    table->entries = {*data, MbrEntry{}, MbrEntry{}, MbrEntry{}};
    WriteEntries(*mbr, table->entries, g);
  }
  // Copying just these 440 bytes leaves the disk signature and partition table behind them intact.
  std::memcpy(mbr->data(), code->data(), kBootCodeBytes);
  EnsureDiskSignature(*mbr);
  (*mbr)[510] = 0x55;
  (*mbr)[511] = 0xAA;
  if (Status s = WriteSectors(disk, 0, mbr->data(), 1); !s) return s.error();
  // The rest of the backup sector stays zero, so it never carries a second copy of the partition
  // table.
  std::array<uint8_t, kSector> backup{};
  std::memcpy(backup.data(), code->data(), kBootCodeBytes);
  if (Status s = WriteSectors(disk, kBackupBootCodeLba, backup.data(), 1); !s) return s.error();
  // The configuration is made while the checksums in h are still zero; it can't depend on them,
  // since configCrc is computed from its own bytes.
  auto config = MakeBootConfig(h);
  if (Status s = WriteSectors(disk, kConfigLba, config.data(), 1); !s) return s.error();

  h.bootCodeCrc = Crc32(code->data(), kBootCodeBytes);
  h.configCrc = Crc32(config.data(), kSector);
  h.coreCrc = Crc32(core->data(), core->size());
  // Only this write makes the area recognisable again, so everything the header describes must
  // already be written.
  if (Status s = WriteHeaders(disk, h); !s) return s.error();
  if (Status s = disk.Flush(); !s) return s.error();
  return h;
}

// Removes a UD area and leaves boot code that passes the boot on. With force it also replaces the
// partition table by one data partition; otherwise partitions and their contents stay.
Status FormatRaw(platform::PhysicalDisk& disk, const FormatOptions& o) {
  if (Status s = CheckSectorSize(disk); !s) return s;
  auto mbr = ReadMbr(disk);
  if (!mbr) return mbr.error();
  auto table = ExamineTable(*mbr);
  if (!table) return table.error();
  const uint64_t diskSectors = disk.size() / kSector;
  // Without --force the partitions stay, so nothing at or after the first one is wiped.
  const uint64_t limit = !o.force && table->firstStart != 0 ? table->firstStart : diskSectors;

  auto inspected = InspectArea(disk);
  if (!inspected) return inspected.error();
  // A disk without a valid header is no error: the steps below still clear the header sectors and
  // replace the boot code.
  if (const auto& h = inspected->header) {
    // Wiping the first sectors of the stores keeps their old file systems from being mistaken
    // for live ones later.
    for (auto [lba, sectors] : {std::pair{h->primaryLba, h->primarySectors},
                                std::pair{h->extendedLba, h->extendedSectors}}) {
      uint64_t n = std::min<uint64_t>(sectors, 64);
      // A range crossing the limit is skipped whole, not shortened. The header may be older than
      // the partition table, and its sectors may now belong to a partition. An absent extended
      // store gives n = 0.
      if (n && lba + n <= limit)
        if (Status s = ZeroSectors(disk, lba, n); !s) return s;
    }
    uint64_t coreEnd = h->coreLba + h->coreSectors;
    if (coreEnd <= limit)
      if (Status s = ZeroSectors(disk, h->coreLba, h->coreSectors); !s) return s;
  }
  if (Status s = ZeroSectors(disk, kHeaderLba, std::min<uint64_t>(kCoreLba, limit) - kHeaderLba); !s)
    return s;

  Geometry g = o.zip ? ZipGeometry() : HardDiskGeometry();
  if (o.force) {
    // Sector 0 holds the MBR, so the partition may start from sector 1 on; rounding moves it
    // further, to 2048 when aligned.
    auto data = MakeDataPartition(disk, 1, o);
    if (!data) return data.error();
    WriteEntries(*mbr, {*data, MbrEntry{}, MbrEntry{}, MbrEntry{}}, g);
  }
  // All 440 bytes are cleared first, because the short replacement code would leave most of the
  // old boot code behind it.
  std::fill(mbr->begin(), mbr->begin() + kBootCodeBytes, 0);
  std::memcpy(mbr->data(), kPassOnCode, sizeof kPassOnCode);
  EnsureDiskSignature(*mbr);
  (*mbr)[510] = 0x55;
  (*mbr)[511] = 0xAA;
  if (Status s = WriteSectors(disk, 0, mbr->data(), 1); !s) return s;
  return disk.Flush();
}

}  // namespace vk::bootmedia::udarea
