// The system's own message for an error code, as the tool adapters show it after their error
// text: the platform layer's one facility (platform/SystemErrorText.h), under the name the
// adapters use.
#pragma once

#include "platform/SystemErrorText.h"

namespace vk {

using platform::SystemErrorText;

}  // namespace vk
