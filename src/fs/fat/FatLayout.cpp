/*
 * Turns a requested region size into a FAT16 or FAT32 geometry and converts that geometry to and
 * from the 512-byte boot sector. PlanLayout fills the fields both types share and hands a copy to
 * the planner of one type, which tries cluster sizes through SizeFor until the cluster count lies
 * in that type's range. EncodeBootSector writes the result out. DecodeBootSector rebuilds it,
 * taking the type from the cluster count and not from the type text in the sector.
 */
#include "fs/fat/FatLayout.h"

#include <chrono>
#include <cstring>

#include "fs/fat/FatEntryFormat.h"

namespace vk::bootmedia::fat {

namespace {

// Table and cluster counts for one cluster size. The table size is grown until it covers every
// cluster it describes, which is what the readers check.
struct Sizing {
  uint32_t fatSectors = 0;
  uint64_t clusters = 0;
  bool fits = false;
};

// Table size and cluster count depend on each other, so the first round assumes one table sector
// and the next uses the size that result asked for. With 204800 sectors, 4 per cluster, 1
// reserved, 2 tables, 32 root sectors and 2-byte entries, round one finds 51191 clusters needing
// 200 sectors; round two finds 51091, which also need 200, and stops. The table can come out
// larger than the final count needs, but not smaller.
Sizing SizeFor(uint64_t total, uint32_t spc, uint32_t reserved, uint32_t fats, uint32_t rootSectors,
               uint32_t entryBytes) {
  Sizing s;
  uint64_t fatSectors = 1;
  for (int round = 0; round < 64; ++round) {
    uint64_t overhead = reserved + uint64_t(fats) * fatSectors + rootSectors;
    // With no sector left for data the result goes back with fits still false.
    if (overhead >= total) return s;
    uint64_t clusters = (total - overhead) / spc;
    // The two extra entries are for numbers 0 and 1, which have table entries but no data cluster;
    // the rest rounds up to whole sectors.
    uint64_t need = ((clusters + 2) * entryBytes + kSectorSize - 1) / kSectorSize;
    if (need <= fatSectors) {
      s.fatSectors = uint32_t(fatSectors);
      s.clusters = clusters;
      s.fits = true;
      return s;
    }
    fatSectors = need;
  }
  return s;
}

Result<FatLayout> PlanFat16(const LayoutRequest& r, FatLayout base) {
  base.type = FatType::Fat16;
  base.reservedSectors = 1;
  // This must be set before SizeFor is called, as rootDirSectors() derives from it: 512 entries of
  // 32 bytes take 32 sectors.
  base.rootEntries = 512;
  base.rootCluster = 0;
  // The smallest cluster that keeps the count below the FAT32 threshold wastes the least space.
  for (uint32_t spc = 1; spc <= 128; spc *= 2) {
    Sizing s = SizeFor(r.totalSectors, spc, base.reservedSectors, base.fatCount,
                       base.rootDirSectors(), 2);
    // Larger clusters only lower the count, so a count that is too small here cannot be cured by a
    // later round.
    if (!s.fits || s.clusters < kMinFat16Clusters)
      return MakeError(kErrInvalidParameter, "the region is too small for FAT16");
    if (s.clusters < kMinFat32Clusters) {
      base.sectorsPerCluster = spc;
      base.fatSectors = s.fatSectors;
      base.clusterCount = uint32_t(s.clusters);
      return base;
    }
  }
  return MakeError(kErrInvalidParameter, "the region is too large for FAT16");
}

Result<FatLayout> PlanFat32(const LayoutRequest& r, FatLayout base) {
  base.type = FatType::Fat32;
  base.reservedSectors = 32;
  base.rootEntries = 0;
  base.rootCluster = 2;
  // Customary cluster sizes by volume size; smaller ones are taken when the count would fall
  // below the FAT32 threshold.
  const uint64_t mib = 2048;  // sectors
  uint32_t spc = r.totalSectors <= 260 * mib ? 1
                 : r.totalSectors <= 8192 * mib ? 8
                 : r.totalSectors <= 16384 * mib ? 16
                 : r.totalSectors <= 32768 * mib ? 32 : 64;
  // The check at the end of the body returns at spc 1, before halving could make it 0 and SizeFor
  // divide by it.
  for (;; spc /= 2) {
    Sizing s = SizeFor(r.totalSectors, spc, base.reservedSectors, base.fatCount, 0, 4);
    if (s.fits && s.clusters >= kMinFat32Clusters) {
      if (s.clusters > kMaxFat32Clusters)
        return MakeError(kErrInvalidParameter, "the region is too large for FAT32");
      base.sectorsPerCluster = spc;
      base.fatSectors = s.fatSectors;
      base.clusterCount = uint32_t(s.clusters);
      return base;
    }
    if (spc == 1) return MakeError(kErrInvalidParameter, "the region is too small for FAT32");
  }
}

}  // namespace

Result<FatLayout> PlanLayout(const LayoutRequest& r) {
  // The layout and the boot sector hold the total in 32 bits, so a larger value would be cut off
  // by the cast below.
  if (r.totalSectors > 0xFFFFFFFFull)
    return MakeError(kErrInvalidParameter, "the region is too large for a FAT file system");
  if (r.label.size() > 11) return MakeError(kErrInvalidParameter, "the volume label is too long");
  FatLayout base;
  base.totalSectors = uint32_t(r.totalSectors);
  base.hiddenSectors = r.hiddenSectors;
  base.sectorsPerTrack = r.sectorsPerTrack;
  base.heads = r.heads;
  base.volumeId = r.volumeId;
  // Zero asks for a generated id, the low 32 bits of the clock in microseconds.
  if (base.volumeId == 0) {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    base.volumeId = uint32_t(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
  }
  std::string label = r.label.empty() ? "NO NAME" : r.label;
  base.label.fill(' ');
  for (size_t i = 0; i < label.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(label[i]);
    if (c < 0x20 || c >= 0x7F) return MakeError(kErrInvalidParameter, "the volume label must be ASCII");
    base.label[i] = char(c >= 'a' && c <= 'z' ? c - 32 : c);
  }
  switch (r.type) {
    case FatChoice::Fat16: return PlanFat16(r, base);
    case FatChoice::Fat32: return PlanFat32(r, base);
    // A region of 65536 sectors leaves fewer than 65525 clusters even at one sector each, so FAT32
    // fails and FAT16 is planned, with 64991 clusters.
    case FatChoice::Auto: {
      auto fat32 = PlanFat32(r, base);
      if (fat32) return fat32;
      return PlanFat16(r, base);
    }
  }
  return MakeError(kErrInvalidParameter, "unknown FAT type");
}

std::array<uint8_t, kSectorSize> EncodeBootSector(const FatLayout& l) {
  std::array<uint8_t, kSectorSize> s{};
  uint8_t* b = s.data();
  const bool fat32 = l.type == FatType::Fat32;
  b[0] = 0xEB;
  // The jump distance counts from byte 2, so 0x58 leads to byte 90 and 0x3C to byte 62. That is
  // where ext + 26 puts the boot code for each type, so these values must change together.
  b[1] = fat32 ? 0x58 : 0x3C;
  b[2] = 0x90;
  std::memcpy(b + 3, "VELKARO ", 8);
  Put16(b + 11, kSectorSize);
  b[13] = uint8_t(l.sectorsPerCluster);
  Put16(b + 14, l.reservedSectors);
  b[16] = uint8_t(l.fatCount);
  Put16(b + 17, l.rootEntries);
  // A FAT16 total below 65536 goes in the 16-bit field and any other in the 32-bit one. The unused
  // field is 0, which is how DecodeBootSector knows which to read.
  const bool small = !fat32 && l.totalSectors < 65536;
  Put16(b + 19, small ? l.totalSectors : 0);
  b[21] = 0xF8;  // fixed disk
  Put16(b + 22, fat32 ? 0 : l.fatSectors);
  Put16(b + 24, l.sectorsPerTrack);
  Put16(b + 26, l.heads);
  Put32(b + 28, l.hiddenSectors);
  Put32(b + 32, small ? 0 : l.totalSectors);
  uint8_t* ext = b + 36;
  if (fat32) {
    Put32(b + 36, l.fatSectors);
    Put32(b + 44, l.rootCluster);
    Put16(b + 48, 1);  // information sector
    Put16(b + 50, 6);  // backup boot sector
    ext = b + 64;
  }
  ext[0] = 0x80;
  // This mark says that the volume id, label and type text are present; DecodeBootSector looks for
  // it before reading the id and label.
  ext[2] = 0x29;
  Put32(ext + 3, l.volumeId);
  std::memcpy(ext + 7, l.label.data(), 11);
  std::memcpy(ext + 18, fat32 ? "FAT32   " : "FAT16   ", 8);
  // Boot code at the jump target: int 18h (try the next boot device), then halt for good.
  static const uint8_t kCode[] = {0xCD, 0x18, 0xF4, 0xEB, 0xFD};
  std::memcpy(ext + 26, kCode, sizeof kCode);
  b[510] = 0x55;
  b[511] = 0xAA;
  return s;
}

std::array<uint8_t, kSectorSize> EncodeInfoSector(uint32_t freeClusters, uint32_t nextFree) {
  std::array<uint8_t, kSectorSize> s{};
  Put32(s.data(), 0x41615252u);
  Put32(s.data() + 484, 0x61417272u);
  Put32(s.data() + 488, freeClusters);
  Put32(s.data() + 492, nextFree);
  // Stored low byte first, this puts 0x55 and 0xAA in the last two bytes, as in the boot sector.
  Put32(s.data() + 508, 0xAA550000u);
  return s;
}

Result<FatLayout> DecodeBootSector(const uint8_t* b, uint64_t regionSectors) {
  auto bad = [](const std::string& why) {
    return MakeError(kErrInvalidParameter, "not a FAT16 or FAT32 file system: " + why);
  };
  if (b[510] != 0x55 || b[511] != 0xAA) return bad("no boot sector signature");
  if (Get16(b + 11) != kSectorSize) return bad("sector size is not 512 bytes");
  FatLayout l;
  l.sectorsPerCluster = b[13];
  // A power of two shares no bit with the number below it: 8 & 7 is 0, while 6 & 5 is 4 and is
  // refused.
  if (l.sectorsPerCluster == 0 || (l.sectorsPerCluster & (l.sectorsPerCluster - 1)) != 0)
    return bad("invalid cluster size");
  l.reservedSectors = Get16(b + 14);
  l.fatCount = b[16];
  l.rootEntries = Get16(b + 17);
  l.totalSectors = Get16(b + 19) != 0 ? Get16(b + 19) : Get32(b + 32);
  l.fatSectors = Get16(b + 22) != 0 ? Get16(b + 22) : Get32(b + 36);
  l.sectorsPerTrack = uint16_t(Get16(b + 24));
  l.heads = uint16_t(Get16(b + 26));
  l.hiddenSectors = Get32(b + 28);
  if (l.reservedSectors == 0 || l.fatCount == 0 || l.fatCount > 2 || l.fatSectors == 0)
    return bad("invalid table description");
  if (l.totalSectors == 0 || l.totalSectors > regionSectors)
    return bad("the file system is larger than its region");
  // This has to come before the subtraction below, which would wrap if the data area began past
  // the end.
  if (uint64_t(l.dataStart()) >= l.totalSectors) return bad("no data area");
  uint64_t clusters = (l.totalSectors - l.dataStart()) / l.sectorsPerCluster;
  l.clusterCount = uint32_t(clusters);
  if (clusters < kMinFat16Clusters) return bad("FAT12 is not supported");
  const uint8_t* ext = b + 36;
  if (clusters < kMinFat32Clusters) {
    l.type = FatType::Fat16;
    if (l.rootEntries == 0) return bad("FAT16 without a root folder");
    // LoadTable reads entries up to number clusterCount + 1, so the table on disk must be long
    // enough to hold them.
    if ((clusters + 2) * 2 > uint64_t(l.fatSectors) * kSectorSize) return bad("table too small");
  } else {
    l.type = FatType::Fat32;
    l.rootCluster = Get32(b + 44);
    if (l.rootEntries != 0 || l.rootCluster < 2 || l.rootCluster >= clusters + 2)
      return bad("invalid FAT32 root folder");
    if ((clusters + 2) * 4 > uint64_t(l.fatSectors) * kSectorSize) return bad("table too small");
    ext = b + 64;
  }
  l.volumeId = ext[2] == 0x29 ? Get32(ext + 3) : 0;
  l.label.fill(' ');
  if (ext[2] == 0x29) std::memcpy(l.label.data(), ext + 7, 11);
  return l;
}

}  // namespace vk::bootmedia::fat
