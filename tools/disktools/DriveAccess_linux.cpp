/*
 * Answers both drive letter requests with kErrNotSupported and a message that names the other way
 * to reach a partition. The arguments are ignored, so the caller's drive target stays as it was.
 */
#include "DriveAccess.h"

namespace vk::disktools {

Result<std::unique_ptr<TDriveLock>> LockDriveLetter(const std::string&, TDriveTarget&) {
  return MakeError(kErrNotSupported,
                   "drive letters do not exist on this system; name the partition as "
                   "DISK:PARTITION instead");
}

Result<std::string> AssignDriveLetter(const platform::DiskDescription&, uint64_t, uint64_t) {
  return MakeError(kErrNotSupported,
                   "drive letters do not exist on this system; a partition is reached through a "
                   "mount point, which the program makes when it needs one");
}

}  // namespace vk::disktools
