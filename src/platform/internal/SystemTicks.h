// The system's monotonic millisecond counter, behind the replaceable tick source of Clock.h.
#pragma once

#include <cstdint>

namespace vk::platform::internal {

uint64_t SystemTickCount();

}  // namespace vk::platform::internal
