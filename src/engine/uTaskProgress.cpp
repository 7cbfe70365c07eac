/*
 * Limits status text by whole code points, so the result may hold more bytes than the limit;
 * shorter text stays whole.
 */
#include "engine/uTaskProgress.h"

#include "platform/Strings.h"

namespace vk {

std::string CutToChars(std::string_view text, size_t maxChars) {
  size_t pos = 0;
  for (size_t chars = 0; pos < text.size() && chars < maxChars; ++chars) NextCodePoint(text, pos);
  return std::string(text.substr(0, pos));
}

void TTaskProgress::SetStatusText(std::string_view text) {
  StatusText = CutToChars(text, kMaxStatusTextChars);
}

}  // namespace vk
