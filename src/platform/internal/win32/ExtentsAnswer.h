// The growing-buffer loop of the volume extents query, apart from the device call so that a test
// can give it answers no volume under test has (a volume of many extents). Private to platform.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

#include "platform/VolumeExtents.h"

namespace vk::platform::internal {

// Asks the system once with a buffer of `bytes`: ERROR_SUCCESS or the system's error code, and
// in `got` the bytes it wrote.
using ExtentsAsk = std::function<DWORD(void* buffer, DWORD bytes, DWORD& got)>;

// Asks with room for one extent first (most volumes have one) and, while the system answers
// ERROR_MORE_DATA with the number of extents in the header, again with room for all of them.
// Fails with the system's error, and with ERROR_MORE_DATA when the system keeps asking for
// more without naming a larger, believable number.
Result<std::vector<VolumeExtent>> AskVolumeExtents(const ExtentsAsk& ask);

}  // namespace vk::platform::internal
