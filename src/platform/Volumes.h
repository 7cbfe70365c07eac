// The system's volumes beyond the drive roots of Drives.h: listing them with their mount paths,
// giving a partition a lasting drive letter, and locking a lettered volume while a tool writes
// beneath its file system. Windows only in substance: Linux has no volume names and no drive
// letters, and every function fails there with a text that says so (volumes are reached through
// mount points there, MountTable.h and BlockDevices.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Result.h"
#include "VolumeExtents.h"

namespace vk::platform {

// The volume names of the system ("\\?\Volume{...}\"), in the system's order. Fails when the
// system cannot list them, and on Linux.
Result<std::vector<std::string>> ListVolumes();

// The drive roots and folders where the volume `volumeName` is mounted ("E:\", "C:\mnt\data\"),
// empty when it has none or cannot be asked.
std::vector<std::string> VolumeMountPaths(const std::string& volumeName);

// Gives the partition of disk `disk` at `start` with `length` bytes a lasting drive letter, the
// first free one from C, unless its volume has a letter already. Returns the letter "E:". Fails
// with kErrNotSupported on Linux and for image disks, whose partitions are no volumes of the
// system; with kErrFileNotFound when no volume lies exactly there; otherwise with the system's
// error.
Result<std::string> AssignLastingDriveLetter(int disk, uint64_t start, uint64_t length);

// A lettered volume held locked and dismounted, so that the system neither caches nor writes its
// file system while a tool rewrites it beneath; unlocked by the destructor.
class VolumeLock {
 public:
  virtual ~VolumeLock() = default;
  // Where the volume lies: its one extent.
  virtual const VolumeExtent& Extent() const = 0;
};

// Locks and dismounts the volume of drive letter `letter` ("E"). Fails on Linux (no drive
// letters), in sandbox mode (letters name the system's disks, which the sandbox hides), for a
// drive that is not exactly one region of one disk, and when the volume cannot be locked.
Result<std::unique_ptr<VolumeLock>> LockDriveVolume(const std::string& letter);

}  // namespace vk::platform
