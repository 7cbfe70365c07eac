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

std::string Utf8ToUtf16Le(const std::string& text) {
  std::string out;
  out.reserve(text.size() * 2);
  auto unit = [&out](char32_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>((u >> 8) & 0xFF);
  };
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    size_t more = 0;
    char32_t cp = 0;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      more = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      more = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      more = 3;
      cp = c & 0x07;
    } else {
      unit(0xFFFD);
      ++i;
      continue;
    }
    bool good = true;
    for (size_t k = 1; good && k <= more; ++k) {
      if (i + k >= n || (p[i + k] & 0xC0) != 0x80) {
        good = false;
      } else {
        cp = (cp << 6) | (p[i + k] & 0x3F);
      }
    }
    if (!good || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      unit(0xFFFD);
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 + (cp >> 10));
      unit(0xDC00 + (cp & 0x3FF));
    } else {
      unit(cp);
    }
    i += more + 1;
  }
  return out;
}

}  // namespace vk::imaging
