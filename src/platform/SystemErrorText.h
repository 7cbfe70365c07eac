// The system's own message for an error code, as the tool adapters show it after their error
// text. Codes are the Windows numbers the platform layer uses on both systems (5 access denied,
// 32 sharing violation, ...); on Linux a code that is no such number is an errno value.
#pragma once

#include <cstdint>
#include <string>

namespace vk::platform {

// The message without a trailing line break or full stop; "error N" when the system has none.
std::string SystemErrorText(uint32_t code);

}  // namespace vk::platform
