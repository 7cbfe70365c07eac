#include "../Console.h"

namespace vk::platform {

// Linux terminals take UTF-8 as it is.
void PrepareConsoleOutput() {}

}  // namespace vk::platform
