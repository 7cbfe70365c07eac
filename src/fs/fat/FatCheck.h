// A read-only consistency check of a FAT16 or FAT32 file system, for the places where the
// system's own checker cannot reach a volume (a partition without a drive letter on Windows, an
// image disk without the rights for a loop device on Linux). It reads the boot sector, every copy
// of the allocation table and every folder, follows every cluster chain, and writes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/PhysicalDisk.h"
#include "platform/Result.h"

namespace vk::bootmedia::fat {

// At most this many findings are listed one by one; a last line counts the rest.
inline constexpr size_t kMaxListedFindings = 20;

struct FatCheckReport {
  // What is wrong, one line each, naming the file or folder concerned ("/DOCS/A.TXT: …"); empty
  // when the file system is consistent.
  std::vector<std::string> findings;
  uint32_t files = 0;
  uint32_t folders = 0;  // the root folder not counted
  uint64_t usedClusters = 0;
};

// Checks the FAT16/FAT32 file system that fills `length` bytes at `offset` of the disk. Reports
// as findings: table copies that differ, cluster chains that leave the file system, end in a
// free or bad cluster, run into a cluster of another chain (or into themselves), chains shorter
// or longer than a file's size, folders without clusters or with wrong "." and ".." entries,
// folders larger than a folder may be, and clusters marked in use that belong to nothing.
// Fails when the region holds no FAT16/FAT32 file system or the disk cannot be read.
Result<FatCheckReport> CheckFatVolume(platform::PhysicalDisk& disk, uint64_t offset,
                                      uint64_t length);

}  // namespace vk::bootmedia::fat
