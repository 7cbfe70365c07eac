// SHA-1 of files and texts, written as 40 upper-case hexadecimal digits.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vk {

// Called after each block with the bytes done and the total; setting `cancel` stops the digest.
using HashProgress = std::function<void(bool& cancel, uint64_t done, uint64_t total)>;

constexpr size_t kSha1BlockSize = 4194304;

// SHA-1 of the whole file, read in 4 MiB blocks. Empty when the file is missing or unreadable,
// or when the callback cancelled.
std::string SHA1OfFile(const std::string& file, const HashProgress& progress = nullptr);

// SHA-1 of the text converted to the system's ANSI code page.
std::string SHA1OfText(const std::string& text);

}  // namespace vk
