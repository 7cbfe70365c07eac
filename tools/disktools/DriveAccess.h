// What the project's partition and boot tools ask of the system about drive letters beyond the
// partition manager's reading of them: locking a lettered volume while a tool formats beneath
// it, and giving a partition a lasting letter. The tools work on disks by number and on
// partitions by offset; only these two need the system, so CMake picks one implementation file
// per system. Linux has no drive letters: there both answer so.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/PhysicalDisk.h"
#include "platform/Result.h"

namespace vk::disktools {

// A drive named by its letter, as a partition: disk number, start and length in bytes.
struct TDriveTarget {
  int Disk = -1;
  uint64_t Start = 0;
  uint64_t Length = 0;
};

// Keeps a drive's volume locked and dismounted while a tool writes beneath its file system, so
// that the system neither caches nor writes stale data; released by the destructor.
class TDriveLock {
 public:
  virtual ~TDriveLock() = default;
};

// Resolves the drive letter `letter` ("E") to its partition and locks the volume. Fails on
// Linux (no drive letters), in sandbox mode (letters name the system's disks, which the sandbox
// hides), and when the drive spans more than one disk region or cannot be locked.
Result<std::unique_ptr<TDriveLock>> LockDriveLetter(const std::string& letter, TDriveTarget& target);

// Gives the partition a drive letter (Windows: the first free one from C, unless it has one).
// Returns the letter "E:". Fails with kErrNotSupported on Linux and for image disks, whose
// partitions have no system volume, and with the system's error otherwise.
Result<std::string> AssignDriveLetter(const platform::DiskDescription& disk, uint64_t start,
                                      uint64_t length);

}  // namespace vk::disktools
