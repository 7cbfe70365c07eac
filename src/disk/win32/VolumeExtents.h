// The extents query of an open volume, shared by the layout reader (dynamic disks) and the
// volume code (letters, volume devices).
#pragma once

#include <windows.h>

#include <winioctl.h>

#include <vector>

#include "platform/Result.h"

namespace vk::internal {

// The volume's extents; the answer grows as long as the system reports more data. Fails with
// the system's error (ERROR_INVALID_HANDLE for a handle that is not open).
Result<std::vector<DISK_EXTENT>> VolumeExtents(HANDLE volume);

}  // namespace vk::internal
