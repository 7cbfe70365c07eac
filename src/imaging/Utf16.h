// UTF-16LE text of WIM files (names, stream names, the XML data) to the program's UTF-8, and
// back where the library writes such text (the reparse data of links it makes).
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

// Encodes UTF-8 text as UTF-16LE bytes (without terminator). A byte sequence that is not UTF-8
// becomes U+FFFD, as the program's own texts are UTF-8 by construction.
std::string Utf8ToUtf16Le(const std::string& text);

}  // namespace vk::imaging
