// Reading whole sectors of a disk and decoding little-endian fields, with every offset and
// length checked so that the table readers never read outside the disk or their buffers.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/PhysicalDisk.h"
#include "platform/Result.h"

namespace vk {

inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline uint64_t Le64(const uint8_t* p) {
  return static_cast<uint64_t>(Le32(p)) | static_cast<uint64_t>(Le32(p + 4)) << 32;
}

// The geometry the readers work with: the logical sector size and the number of whole sectors.
struct TSectorGeometry {
  uint32_t SectorSize = 512;
  uint64_t Sectors = 0;
};

// The disk's geometry. Fails when the sector size is not a power of two from 512 to 4096, or
// when the disk does not hold a single whole sector.
Result<TSectorGeometry> GeometryOf(platform::PhysicalDisk& disk);

// Reads `count` sectors from `lba` on. Fails with a text naming the sectors when they do not
// all lie on the disk, when the byte count would exceed `maxBytes`, or when the read fails.
Result<std::vector<uint8_t>> ReadSectors(platform::PhysicalDisk& disk, const TSectorGeometry& g,
                                         uint64_t lba, uint64_t count, uint64_t maxBytes);

}  // namespace vk
