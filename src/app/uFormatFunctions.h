// Sizes and version numbers as the program shows and compares them.
#pragma once

#include <cstdint>
#include <string>

namespace vk {

// "1,023 bytes", "1.0 KB", "1,024.0 MB", "1.0 GB" (1 KB = 1024 bytes); empty for negative input.
std::string FormatSize(int64_t bytes);

// Compares dotted versions field by field as integers (non-numbers count 0) up to the shorter
// field count: 1 when a is greater, 2 when b is greater, 0 when equal, 255 when either has no
// field. Blanks separate fields as dots do.
int CompareVersions(const std::string& a, const std::string& b);

}  // namespace vk
