#include "disk/uLayoutReader.h"

#include <cstring>
#include <string>

#include "disk/uGptReader.h"
#include "disk/uMbrReader.h"
#include "disk/uPartitionTypes.h"
#include "disk/uSectorIo.h"

namespace vk {

namespace {

// The MBR type the system reports for a file system that fills a whole disk: 0x0C for FAT32,
// 0x06 for FAT12/16, 0x07 for NTFS and exFAT; 0 when the sector is no such boot sector.
uint8_t WholeDiskFileSystemType(const uint8_t* s) {
  const bool jump = (s[0] == 0xEB && s[2] == 0x90) || s[0] == 0xE9;
  if (!jump) return 0;
  if (std::memcmp(s + 3, "NTFS    ", 8) == 0 || std::memcmp(s + 3, "EXFAT   ", 8) == 0) return 0x07;
  if (std::memcmp(s + 82, "FAT32   ", 8) == 0) return 0x0C;
  if (std::memcmp(s + 54, "FAT", 3) == 0) return 0x06;
  return 0;
}

bool AllSlotsEmpty(const TMbrSector& mbr) {
  for (const TMbrRecord& r : mbr.Records)
    if (!r.Empty()) return false;
  return true;
}

TDriveLayout WholeDiskLayout(uint8_t type, const TSectorGeometry& g) {
  TDriveLayout layout;
  layout.PartitionStyle = psMbr;
  TPartitionLayout e;
  e.PartitionStyle = psMbr;
  e.StartingOffset = 0;
  e.PartitionLength = g.Sectors * g.SectorSize;
  e.PartitionNumber = 1;
  e.Mbr.PartitionType = type;
  e.Mbr.RecognizedPartition = true;
  layout.PartitionEntry.push_back(e);
  return layout;
}

}  // namespace

Result<TDriveLayout> ReadLayout(platform::PhysicalDisk& disk) {
  auto geometry = GeometryOf(disk);
  if (!geometry) return geometry.error();
  const TSectorGeometry& g = *geometry;
  auto first = ReadSectors(disk, g, 0, 1, g.SectorSize);
  if (!first) return first.error();
  const TMbrSector mbr = ParseMbrSector(first->data());
  if (!mbr.HasSignature) return TDriveLayout{};  // psRaw: nothing to read
  // A file system's boot sector has code or nothing where a partition table has its slots; it
  // counts as one volume over the whole disk when those bytes cannot be a table or hold none.
  const uint8_t wholeDiskType = WholeDiskFileSystemType(first->data());
  if (wholeDiskType != 0 && (!HasValidBootIndicators(mbr) || AllSlotsEmpty(mbr)))
    return WholeDiskLayout(wholeDiskType, g);
  if (IsProtectiveMbr(mbr)) return ReadGptLayout(disk, g);
  if (!HasValidBootIndicators(mbr))
    return MakeError(kErrInvalidParameter,
                     "the first sector carries a boot signature but no valid partition table");
  return ReadMbrLayout(disk, g, mbr);
}

Result<TDriveLayout> ReadLayoutOfDisk(int number) {
  auto disk = platform::PhysicalDisk::Open(number, platform::DiskAccess::Read);
  if (!disk) return disk.error();
  return ReadLayout(**disk);
}

}  // namespace vk
