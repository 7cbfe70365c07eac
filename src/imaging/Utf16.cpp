/*
 * Converts text between UTF-16LE bytes and UTF-8 strings, one code point at a time, joining
 * surrogate pairs on the way in and splitting them on the way out.
 */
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
        // The units D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra ++i steps
        // over the low half, which would otherwise be taken for a lone surrogate.
        text += EncodeUtf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    // Left here are a high half at the end or before anything but a low half, and a low half that
    // follows no high half.
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      if (strict) return MakeError("a UTF-16 text has a lone surrogate");
      unit = 0xFFFD;
    }
    text += EncodeUtf8(unit);
  }
  return text;
}

Result<std::string> Utf8ToUtf16Le(const std::string& text) {
  std::string out;
  out.reserve(text.size() * 2);
  auto put = [&](char32_t unit) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
  };
  for (size_t i = 0; i < text.size();) {
    // NextCodePoint moves i on; start is kept to measure the bytes it consumed and to name the bad
    // one.
    const size_t start = i;
    const char32_t cp = NextCodePoint(text, i);
    // NextCodePoint turns bad bytes into U+FFFD; a real U+FFFD is three bytes EF BF BD.
    if (cp == 0xFFFD && !(i - start == 3 && static_cast<uint8_t>(text[start]) == 0xEF)) {
      return MakeError("a name is not UTF-8 (byte " + std::to_string(start) + " of \"" + text +
                       "\")");
    }
    if (cp >= 0x10000) {
      put(0xD800 + ((cp - 0x10000) >> 10));
      put(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      put(cp);
    }
  }
  return out;
}

}  // namespace vk::imaging
