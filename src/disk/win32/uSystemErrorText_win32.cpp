/*
 * Gives the system's message for an error code without its closing periods and spaces, or "error
 * 5" for code 5 when nothing remains.
 */
#include "disk/uSystemErrorText.h"
#include "platform/win32/WinText.h"

namespace vk {

std::string SystemErrorText(uint32_t code) {
  std::string text = platform::win::SystemMessage(code);
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
  return text.empty() ? "error " + std::to_string(code) : text;
}

}  // namespace vk
