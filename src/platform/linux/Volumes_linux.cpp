// Linux has no volume names and no drive letters: partitions are reached through mount points,
// which the disk layer makes when it needs one.
#include "platform/Volumes.h"

namespace vk::platform {

Result<std::vector<std::string>> ListVolumes() { return NotOnThisSystem("the list of volume names"); }

std::vector<std::string> VolumeMountPaths(const std::string&) { return {}; }

Result<std::string> AssignLastingDriveLetter(int, uint64_t, uint64_t) {
  return MakeError(kErrNotSupported,
                   "drive letters do not exist on this system; a partition is reached through a "
                   "mount point, which the program makes when it needs one");
}

Result<std::unique_ptr<VolumeLock>> LockDriveVolume(const std::string&) {
  return MakeError(kErrNotSupported, "drive letters do not exist on this system");
}

}  // namespace vk::platform
