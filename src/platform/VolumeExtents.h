// Where a volume lies: its regions on the physical disks, by disk number (PhysicalDisk.h). A
// simple volume has one region; a spanned or mirrored Windows volume has several.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Result.h"

namespace vk::platform {

struct VolumeExtent {
  uint32_t disk = 0;    // the disk number
  uint64_t start = 0;   // bytes from the start of the disk
  uint64_t length = 0;  // bytes
};

// The extents of a volume.
// - Windows: `volume` is a drive ("E:", "E:\"), a volume device ("\\.\HarddiskVolume3", a volume
//   name "\\?\Volume{...}\" with or without its backslash) or a kernel device name
//   ("\Device\HarddiskVolume3"). The system's answer is asked with a buffer that grows as long as
//   the system reports more extents. Fails with the system's error (ERROR_FILE_NOT_FOUND for a
//   volume that does not exist).
// - Linux: `volume` is a mount point or a block device. A partition of a listed disk gives its
//   place on that disk; a loop device over an image disk of the sandbox gives that image's disk
//   number and the loop device's range. Fails with kErrFileNotFound when the volume lies on no
//   disk this program lists.
Result<std::vector<VolumeExtent>> QueryVolumeExtents(const std::string& volume);

}  // namespace vk::platform
