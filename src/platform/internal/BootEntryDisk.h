// The disk behind DiskAccess::BootEntry: an open disk whose writes are confined to the ranges
// where boot entries live, read from the disk's own partition table (docs/disks.md, "Boot-entry
// writes"). For the platform layer and its own tests only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "../PhysicalDisk.h"
#include "../Result.h"

namespace vk::platform::internal {

// Bytes [begin, end) of a disk.
struct ByteRange {
  uint64_t begin = 0;
  uint64_t end = 0;
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// Where boot-entry writes may go on one disk.
struct BootEntryRanges {
  bool gpt = false;
  // Sorted, merged and disjoint: the boot partitions and the boot-code area in front of the first
  // partition, without the GPT header and entry array sectors (primary and backup).
  std::vector<ByteRange> allowed;
  // Bytes 440..511 of sector 0 as they were when the disk was opened: the disk signature, the
  // partition table and the boot signature, which a boot-code write must leave as they are.
  std::array<uint8_t, 72> sectorZeroTail{};
};

// Reads the disk's partition table and computes the ranges. Fails when the disk has no MBR
// signature or its GPT header or entry array does not pass its checks: a table that cannot be
// read allows no write at all.
Result<BootEntryRanges> ReadBootEntryRanges(PhysicalDisk& disk);

// Wraps an open, writable disk so that every write outside `ranges` fails with
// kErrAccessDenied before anything reaches the disk. Reads are passed through.
std::unique_ptr<PhysicalDisk> MakeBootEntryDisk(std::unique_ptr<PhysicalDisk> disk,
                                                BootEntryRanges ranges);

}  // namespace vk::platform::internal
