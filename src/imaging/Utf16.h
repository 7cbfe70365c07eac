// UTF-16LE text of WIM files (names, stream names, the XML data) to the program's UTF-8, and
// back where the library writes such text (names, the XML data, the reparse data of links).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Result.h"

namespace vk::imaging {

// Decodes `bytes` bytes of UTF-16LE (an odd last byte is an error). With `strict`, a surrogate
// without its partner fails (a name must survive the way to the file system unchanged);
// without, it becomes U+FFFD.
Result<std::string> Utf16LeToUtf8(const uint8_t* data, size_t bytes, bool strict);

// Encodes UTF-8 `text` as UTF-16LE bytes (characters above U+FFFF as surrogate pairs). Fails
// for bytes that are not UTF-8, which a name must not lose on its way into an image.
Result<std::string> Utf8ToUtf16Le(const std::string& text);

}  // namespace vk::imaging
