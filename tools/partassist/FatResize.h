// Growing and shrinking a FAT16/FAT32 file system in place, at its end. The start of the file
// system, its tables and every cluster stay where they are: only the sector count of the boot
// sector (and its FAT32 copy), the free-space record and the table entries of the clusters that
// come or go change. That is why a shrink needs the clusters it gives up to be free, and a grow
// ends where the tables have no more entries.
#pragma once

#include <cstdint>

#include "platform/PhysicalDisk.h"
#include "platform/Result.h"

namespace vk::partassist {

// Resizes the FAT file system at byte `offset` of the disk to `wantedSectors` sectors (512
// bytes) and returns the sector count it has afterwards: `wantedSectors`, or less when the
// tables cannot describe that many clusters (the file system then covers what they describe).
// `currentSectors` is the size of the region that holds it now. Fails, changing nothing, when
// there is no FAT16/FAT32 file system, when the new size would change its FAT type, or when a
// cluster that a shrink gives up is in use.
Result<uint64_t> ResizeFat(platform::PhysicalDisk& disk, uint64_t offset, uint64_t currentSectors,
                           uint64_t wantedSectors);

}  // namespace vk::partassist
