// Linux block devices as sysfs describes them: which whole disk a device belongs to, where a
// partition lies on it, and which file and range a loop device stands for. The disk list
// (PhysicalDisk.h), the drive types (Drives.h), the volume extents (VolumeExtents.h) and the
// disk layer's Linux volume code all resolve devices here. Windows has no sysfs; every
// function fails there with "is not available on this system".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Result.h"

namespace vk::platform {

struct BlockDevice {
  std::string name;        // the kernel's name: "sdb1", "loop3", "loop3p1"
  std::string devicePath;  // "/dev/" + name
  std::string diskName;    // the whole disk it belongs to: "sdb" (the name itself for a disk)
  bool isPartition = false;
  uint64_t start = 0;      // bytes from the start of the whole disk (0 for a whole disk)
  uint64_t size = 0;       // bytes
  bool removable = false;  // the whole disk's media can be removed (sysfs "removable")
  // A loop device: its backing file (resolved to a real path) and the offset into it. Empty and
  // 0 for every other device and for a loop device with nothing attached.
  std::string loopBacking;
  uint64_t loopOffset = 0;
  uint64_t loopSizeLimit = 0;  // 0: up to the end of the file
};

// The device of a kernel name ("sdb1"). Fails when sysfs does not know the name.
Result<BlockDevice> BlockDeviceByName(const std::string& name);
// The device of a device number (major:minor).
Result<BlockDevice> BlockDeviceByNumber(uint32_t major, uint32_t minor);
// The device a device node stands for ("/dev/sdb1"); fails for a path that is no block device.
Result<BlockDevice> BlockDeviceOfNode(const std::string& devicePath);
// The device of the file system that holds `path` (any file or folder); fails for a file system
// without a device (tmpfs, an overlay) with kErrNotSupported.
Result<BlockDevice> BlockDeviceHolding(const std::string& path);
// The device of a volume named as a block device node or as its mount point (a FUSE mount is
// resolved through its source). Fails for a folder that is no mount point and for a file system
// that lies on no disk.
Result<BlockDevice> BlockDeviceOfVolume(const std::string& mountPointOrNode);
// Every block device sysfs lists, partitions included, in sysfs order.
Result<std::vector<BlockDevice>> ListBlockDevices();

}  // namespace vk::platform
