// The four primary entries of an MBR partition table, read and written in place in sector 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vk::bootmedia::udarea {

struct MbrEntry {
  bool active = false;
  uint8_t type = 0;  // 0: unused
  uint32_t start = 0;
  uint32_t sectors = 0;
};

// Geometry used for the CHS fields of the entries and for cylinder alignment: 255 heads and 63
// sectors per track for hard-disk mode, 64 heads and 32 sectors for ZIP-drive mode.
struct Geometry {
  uint32_t heads = 255;
  uint32_t sectorsPerTrack = 63;
  uint32_t cylinderSectors() const { return heads * sectorsPerTrack; }
};

inline Geometry HardDiskGeometry() { return {255, 63}; }
inline Geometry ZipGeometry() { return {64, 32}; }

using MbrSector = std::array<uint8_t, 512>;

bool HasBootSignature(const MbrSector& mbr);
std::array<MbrEntry, 4> ReadEntries(const MbrSector& mbr);
// Writes the entries with CHS fields for the geometry and sets the 0x55AA signature; the boot
// code and the disk signature are left as they are.
void WriteEntries(MbrSector& mbr, const std::array<MbrEntry, 4>& entries, const Geometry& geometry);

}  // namespace vk::bootmedia::udarea
