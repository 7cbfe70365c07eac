// Drives (Windows letters, Linux mount points) and memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Result.h"

namespace vk {

void DriveRoots(std::vector<std::string>& list);
// The path's drive answers a size query. On Windows the path must begin with a letter A-Z, on
// Linux it must be absolute.
bool IsDriveReady(const std::string& rootOrPath);
// Free bytes for the caller, total and total free; all zero (and false) when not ready.
bool DiskFreeSpace(const std::string& root, uint64_t& freeForCaller, uint64_t& total,
                   uint64_t& totalFree);
// The writable drive with the most free space for a new home or data folder ("" when none).
// `args` are the program's arguments: an appended value of the inst switch ("/inst:D,E") limits
// the choice to those drives (on Linux: mount points).
std::string ChooseDefaultDrive(const std::vector<std::string>& args);
// "X:" for the first letter C..Z not in use (or in use but not ready); "" where there are no
// drive letters.
std::string FreeDriveLetter();
Status MapPartitionLetter(int disk, int partition, const std::string& letter, bool map);
uint64_t TotalMemory();
uint64_t AvailableMemory();

}  // namespace vk
