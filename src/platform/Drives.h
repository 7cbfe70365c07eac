// Drives and volumes as the user sees them: drive letters on Windows ("C:\"), mount points of
// real file systems on Linux ("/", "/media/stick/").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Result.h"

namespace vk::platform {

// Windows drive-type numbers, used on both systems.
enum DriveType : int {
  kDriveUnknown = 0,
  kDriveNoRootDir = 1,
  kDriveRemovable = 2,
  kDriveFixed = 3,
  kDriveRemote = 4,
  kDriveCdrom = 5,
  kDriveRamdisk = 6,
};

// The roots in the system's order, each ending with the delimiter.
std::vector<std::string> ListDriveRoots();
DriveType GetDriveKind(const std::string& root);
// The root of the drive or mount that holds `path` ("" when none).
std::string DriveRootOf(const std::string& path);
// True when the volume answers a size query (no error dialog on Windows for empty drives).
bool DriveReportsSize(const std::string& root);

struct SpaceInfo {
  uint64_t freeForCaller = 0;
  uint64_t total = 0;
  uint64_t totalFree = 0;
};
Result<SpaceInfo> QuerySpace(const std::string& root);

// True when the system names volumes by drive letters.
bool HasDriveLetters();

// Defines or removes "X:" as a raw view of partition `partition` (1-based) of disk `disk`.
// Linux has no drive letters: an honest failure.
Status DefinePartitionLetter(int disk, int partition, const std::string& letter, bool map);

}  // namespace vk::platform
