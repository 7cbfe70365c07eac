// Helpers shared by the UD area's operations (not part of its interface).
#pragma once

#include <string>

#include "fs/udarea/MbrTable.h"
#include "fs/udarea/UdHeader.h"
#include "platform/PhysicalDisk.h"
#include "platform/Result.h"

namespace vk::bootmedia::udarea::internal {

// Reads or writes whole sectors at an LBA.
Status ReadSectors(platform::PhysicalDisk& disk, uint64_t lba, void* buffer, size_t sectors);
Status WriteSectors(platform::PhysicalDisk& disk, uint64_t lba, const void* buffer, size_t sectors);
Status ZeroSectors(platform::PhysicalDisk& disk, uint64_t lba, uint64_t sectors);
Result<MbrSector> ReadMbr(platform::PhysicalDisk& disk);

// Fails unless the disk has 512-byte sectors, the only size the area format describes.
Status CheckSectorSize(const platform::PhysicalDisk& disk);

Geometry GeometryFor(uint32_t flags);

// Makes the empty file system of a store: the primary store is always FAT16, the extended one
// FAT32 when it is large enough for the FAT32 cluster-count rule and FAT16 otherwise.
Status FormatStore(platform::PhysicalDisk& disk, uint64_t lba, uint64_t sectors, bool primary,
                   const Geometry& geometry);

// CRC32 of `sectors` sectors at `lba`.
Result<uint32_t> CrcOfSectors(platform::PhysicalDisk& disk, uint64_t lba, uint64_t sectors);

inline uint64_t RoundUp(uint64_t v, uint64_t unit) { return (v + unit - 1) / unit * unit; }
inline uint64_t RoundDown(uint64_t v, uint64_t unit) { return v / unit * unit; }

}  // namespace vk::bootmedia::udarea::internal
