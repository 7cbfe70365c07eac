/*
 * Turns a system error code into message text without trailing dots or spaces, or "error N" when
 * none exists.
 */
#include "platform/SystemErrorText.h"
#include "platform/win32/WinText.h"

namespace vk::platform {

std::string SystemErrorText(uint32_t code) {
  std::string text = win::SystemMessage(code);
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
  return text.empty() || text == "unknown error" ? "error " + std::to_string(code) : text;
}

}  // namespace vk::platform
