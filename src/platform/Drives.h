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

// Defines the drive letter `letter` ("E:") for the kernel device `target`
// ("\Device\HarddiskVolume7", "\Device\Harddisk1\Partition2"), without telling other
// programs: a temporary letter of this program. Fails with the system's error; on Linux (no drive letters)
// with "is not available on this system".
Status DefineDriveLetter(const std::string& letter, const std::string& target);
// Removes the letter's definition for exactly `target`; when it has none (the mount manager gave
// the letter), the letter's mount point is deleted instead. The shell is told that the drive is
// gone. Fails with the system's error of the removal; on Linux as above.
Status RemoveDriveLetter(const std::string& letter, const std::string& target);

// Defines or removes "X:" as a raw view of partition `partition` (1-based) of disk `disk`
// (DefineDriveLetter / RemoveDriveLetter for "\Device\HarddiskN\PartitionM").
// Linux has no drive letters: an honest failure.
Status DefinePartitionLetter(int disk, int partition, const std::string& letter, bool map);

}  // namespace vk::platform
