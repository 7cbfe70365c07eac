/*
 * Works out a disk's sector geometry and reads runs of sectors into memory. ReadSectors divides by
 * the sector size and trusts the sector count, so it needs a geometry that GeometryOf has
 * accepted.
 */
#include "disk/uSectorIo.h"

#include <string>

namespace vk {

Result<TSectorGeometry> GeometryOf(platform::PhysicalDisk& disk) {
  TSectorGeometry g;
  g.SectorSize = disk.sectorSize();
  // A power of two shares no bit with its predecessor: 512 & 511 is 0, but 1000 & 999 is 992.
  if (g.SectorSize < 512 || g.SectorSize > 4096 || (g.SectorSize & (g.SectorSize - 1)) != 0)
    return MakeError(kErrNotSupported,
                     "unsupported sector size " + std::to_string(g.SectorSize) + " bytes");
  g.Sectors = disk.size() / g.SectorSize;
  if (g.Sectors == 0) return MakeError(kErrInvalidParameter, "the disk holds no whole sector");
  return g;
}

Result<std::vector<uint8_t>> ReadSectors(platform::PhysicalDisk& disk, const TSectorGeometry& g,
                                         uint64_t lba, uint64_t count, uint64_t maxBytes) {
  const std::string where = "sectors " + std::to_string(lba) + "+" + std::to_string(count);
  // Subtracting avoids the overflow that `lba + count` could have.
  if (count == 0 || lba >= g.Sectors || count > g.Sectors - lba)
    return MakeError(kErrInvalidParameter, where + " do not lie on the disk");
  // Dividing rounds down: 1000 bytes allow one 512-byte sector.
  if (count > maxBytes / g.SectorSize)
    return MakeError(kErrInvalidParameter, where + " are more than the reader accepts");
  std::vector<uint8_t> bytes(static_cast<size_t>(count * g.SectorSize));
  if (Status s = disk.Read(lba * g.SectorSize, bytes.data(), bytes.size()); !s)
    return MakeError(s.error().code, "reading " + where + ": " + s.error().text);
  return bytes;
}

}  // namespace vk
