#include "imaging/Utf16.h"

#include "platform/Strings.h"

namespace vk::imaging {

Result<std::string> Utf16LeToUtf8(const uint8_t* data, size_t bytes, bool strict) {
  if (bytes % 2 != 0) return MakeError("a UTF-16 text has an odd number of bytes");
  std::string text;
  text.reserve(bytes / 2);
  const size_t units = bytes / 2;
  for (size_t i = 0; i < units; ++i) {
    char32_t unit = static_cast<char32_t>(data[2 * i] | data[2 * i + 1] << 8);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
      const char32_t low = static_cast<char32_t>(data[2 * i + 2] | data[2 * i + 3] << 8);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        text += EncodeUtf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      if (strict) return MakeError("a UTF-16 text has a lone surrogate");
      unit = 0xFFFD;
    }
    text += EncodeUtf8(unit);
  }
  return text;
}

}  // namespace vk::imaging
