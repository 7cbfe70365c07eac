// The system's table of mounted file systems (Linux: /proc/self/mountinfo). Windows has no
// mount table; its volumes are reached through drive letters (Drives.h, Volumes.h), and the
// reading functions fail there with "is not available on this system".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Result.h"

namespace vk::platform {

// One mounted file system.
struct MountRecord {
  uint32_t major = 0;      // device number of the mounted file system (anonymous for FUSE)
  uint32_t minor = 0;
  std::string mountPoint;  // without a trailing slash (except "/"), escapes undone
  std::string fsType;      // "vfat", "ext4", "fuseblk", ...
  std::string source;      // "/dev/sdb1", "/dev/loop3", or a name for virtual file systems
};

// The records of a mountinfo text, in its order; malformed lines are skipped. The blanks, tabs,
// newlines and backslashes the kernel escapes as "\ooo" in names are undone.
std::vector<MountRecord> ParseMountInfo(std::string_view text);

// The mounts of this process's namespace, in mount order (the last mount on a folder is the one
// seen there). Fails when the table cannot be read, and always on Windows.
Result<std::vector<MountRecord>> ReadMountTable();

// The mounts of the block device `devicePath`, in mount order: by device number, and by source
// for FUSE mounts, whose device number is an anonymous one. Empty when the path is no block
// device or nothing of it is mounted; fails when the table cannot be read and on Windows.
Result<std::vector<MountRecord>> MountsOfDevice(const std::string& devicePath);

}  // namespace vk::platform
