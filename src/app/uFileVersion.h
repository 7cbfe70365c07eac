// The fixed file version of a Windows executable's version resource, read from the file itself
// so that both builds can tell the version of the Windows programs the toolkit carries.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vk {

struct FileVersionNumbers {
  unsigned major = 0, minor = 0, release = 0, build = 0;
  std::string Text() const;  // "major.minor.release.build"
};

// Parses a PE image (32- or 64-bit); nullopt when it is not one or has no version resource.
std::optional<FileVersionNumbers> ReadFileVersion(std::string_view image);

}  // namespace vk
