/*
 * Rewrites the size-dependent records of a FAT volume through raw sector reads and writes. The
 * boot sector gives the geometry, the wanted sector count becomes a cluster count, and the checks
 * run on an in-memory copy of the first table before anything is written. The writes then go out
 * in a fixed order: table copies, boot sector, the FAT32 backup and information sectors, and a
 * flush. The byte helpers serve both the boot sector and the table entries.
 */
#include "FatResize.h"

#include <algorithm>
#include <string>
#include <vector>

#include "fs/fat/FatLayout.h"

namespace vk::partassist {

namespace {

using bootmedia::fat::FatLayout;
using bootmedia::fat::FatType;
using bootmedia::fat::kSectorSize;

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) {
  // The top byte is widened before the shift, because a value of 0x80 or more shifted by 24 does
  // not fit a signed int.
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The table entry of cluster `c` in the first table's bytes.
uint32_t EntryOf(const std::vector<uint8_t>& table, FatType type, uint32_t c) {
  // A FAT32 entry uses only its low 28 bits, so the reserved ones are masked off before comparing
  // with 0.
  return type == FatType::Fat32 ? Get32(&table[size_t{c} * 4]) & 0x0FFFFFFFu
                                : Get16(&table[size_t{c} * 2]);
}
void ClearEntry(std::vector<uint8_t>& table, FatType type, uint32_t c) {
  if (type == FatType::Fat32) {
    // The top four bits are reserved and keep their value.
    const uint32_t kept = Get32(&table[size_t{c} * 4]) & 0xF0000000u;
    Put32(&table[size_t{c} * 4], kept);
  } else {
    Put16(&table[size_t{c} * 2], 0);
  }
}

}  // namespace

Result<uint64_t> ResizeFat(platform::PhysicalDisk& disk, uint64_t offset, uint64_t currentSectors,
                           uint64_t wantedSectors) {
  std::vector<uint8_t> boot(kSectorSize);
  if (Status s = disk.Read(offset, boot.data(), boot.size()); !s) return s.error();
  auto decoded = bootmedia::fat::DecodeBootSector(boot.data(), currentSectors);
  if (!decoded) return MakeError(kErrNotSupported, "the partition holds no FAT16 or FAT32 file system");
  const FatLayout& l = *decoded;
  const bool fat32 = l.type == FatType::Fat32;

  // This also keeps the unsigned subtraction below from wrapping.
  if (wantedSectors <= l.dataStart() + l.sectorsPerCluster)
    return MakeError(kErrInvalidParameter, "the new size leaves no room for the file system's data");
  // Entries 0 and 1 belong to no cluster. A FAT16 table of 256 sectors has 256 * 512 / 2 = 65536
  // entries and so describes at most 65534 clusters.
  const uint64_t tableEntries = uint64_t{l.fatSectors} * kSectorSize / (fat32 ? 4 : 2);
  uint64_t clusters = (wantedSectors - l.dataStart()) / l.sectorsPerCluster;
  clusters = std::min<uint64_t>(clusters, tableEntries - 2);
  const uint32_t minClusters = fat32 ? bootmedia::fat::kMinFat32Clusters : bootmedia::fat::kMinFat16Clusters;
  const uint64_t maxClusters = fat32 ? bootmedia::fat::kMaxFat32Clusters : bootmedia::fat::kMinFat32Clusters - 1;
  // The FAT type follows from the cluster count alone, so crossing a limit would make drivers read
  // the table with the wrong entry width.
  if (clusters < minClusters || clusters > maxClusters)
    return MakeError(kErrNotSupported, std::string("at the new size the file system would no longer be ") +
                                           (fat32 ? "FAT32" : "FAT16") + "; it is not resized");
  const uint32_t newCount = static_cast<uint32_t>(clusters);
  // A file system that grows up to its tables' capacity still ends on a whole cluster.
  const uint64_t newSectors = std::min<uint64_t>(wantedSectors, l.dataStart() + clusters * l.sectorsPerCluster);
  if (newSectors > 0xFFFFFFFFull) return MakeError(kErrInvalidParameter, "the new size is too large for FAT");

  std::vector<uint8_t> table(size_t{l.fatSectors} * kSectorSize);
  if (Status s = disk.Read(offset + uint64_t{l.fatStart()} * kSectorSize, table.data(), table.size()); !s)
    return s.error();
  const uint32_t oldCount = l.clusterCount;
  // Clusters are numbered from 2, so the last one is count + 1. Shrinking from 1000 to 800
  // clusters checks entries 802 to 1001.
  for (uint32_t c = newCount + 2; c < oldCount + 2; ++c) {
    if (EntryOf(table, l.type, c) != 0)
      return MakeError(kErrInvalidParameter,
                       "files occupy the space to be freed; they would have to be moved first, "
                       "which this tool does not do");
  }
  // Entries the file system gains must read as free, whatever an older format left there.
  for (uint32_t c = oldCount + 2; c < newCount + 2; ++c) ClearEntry(table, l.type, c);
  // Counted after the gained entries are cleared, so new clusters are included.
  uint32_t freeClusters = 0;
  for (uint32_t c = 2; c < newCount + 2; ++c)
    if (EntryOf(table, l.type, c) == 0) ++freeClusters;

  // Tables first, then the boot sector: until the boot sector changes the file system has its
  // old size, and the entries written are free in both sizes.
  for (uint32_t copy = 0; copy < l.fatCount; ++copy) {
    // The first table's bytes go to each copy, which leaves the copies identical.
    const uint64_t at = offset + (uint64_t{l.fatStart()} + uint64_t{copy} * l.fatSectors) * kSectorSize;
    if (Status s = disk.Write(at, table.data(), table.size()); !s) return s.error();
  }
  // The sector count lives in one of two fields, and the other must be 0. FAT16 with 65535 sectors
  // uses the 16-bit field at 19; 65536 sectors or FAT32 use the 32-bit field at 32.
  if (!fat32 && newSectors < 0x10000) {
    Put16(&boot[19], static_cast<uint16_t>(newSectors));
    Put32(&boot[32], 0);
  } else {
    Put16(&boot[19], 0);
    Put32(&boot[32], static_cast<uint32_t>(newSectors));
  }
  if (Status s = disk.Write(offset, boot.data(), boot.size()); !s) return s.error();
  if (fat32) {
    const uint16_t infoSector = Get16(&boot[48]);
    const uint16_t backupBoot = Get16(&boot[50]);
    // The values 0 and 0xFFFF mean that there is no backup, and a backup outside the reserved area
    // would overwrite tables or data.
    if (backupBoot != 0 && backupBoot != 0xFFFF && backupBoot < l.reservedSectors) {
      if (Status s = disk.Write(offset + uint64_t{backupBoot} * kSectorSize, boot.data(), boot.size()); !s)
        return s.error();
    }
    // The backup information sector follows the backup boot sector. A backupBoot of 0xFFFF wraps
    // to 0 here and is skipped.
    for (uint16_t sector : {infoSector, static_cast<uint16_t>(backupBoot + 1)}) {
      if (sector == 0 || sector >= l.reservedSectors) continue;
      std::vector<uint8_t> info(kSectorSize);
      const uint64_t at = offset + uint64_t{sector} * kSectorSize;
      if (Status s = disk.Read(at, info.data(), info.size()); !s) return s.error();
      if (Get32(&info[0]) != 0x41615252u) continue;  // not an information sector
      Put32(&info[488], freeClusters);
      if (Status s = disk.Write(at, info.data(), info.size()); !s) return s.error();
    }
  }
  if (Status s = disk.Flush(); !s) return s.error();
  return newSectors;
}

}  // namespace vk::partassist
