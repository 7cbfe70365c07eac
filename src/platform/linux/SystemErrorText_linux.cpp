/*
 * Turns an error code back into its errno and returns strerror's text, or "error N" when the
 * number lies outside 1 to 4095.
 */
#include <cerrno>
#include <cstring>

#include "platform/SystemErrorText.h"
#include "platform/linux/PosixError.h"

namespace vk::platform {

std::string SystemErrorText(uint32_t code) {
  const int e = ErrnoOf(code);
  if (e <= 0 || e > 4095) return "error " + std::to_string(code);
  return std::strerror(e);
}

}  // namespace vk::platform
