// Reading whole sectors of a disk and decoding little-endian fields, with every offset and
// length checked so that the table readers never read outside the disk or their buffers.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/LittleEndian.h"
#include "platform/PhysicalDisk.h"
#include "platform/Result.h"

namespace vk {

using platform::Le16;
using platform::Le32;
using platform::Le64;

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
