// Shell links (.lnk). Linux has none: an honest failure.
#pragma once

#include <string>

#include "Result.h"

namespace vk::platform {

struct ShortcutSpec {
  std::string target;
  std::string description;
  int iconIndex = -1;  // the icon is written only when the file is given and the index >= 0
  std::string iconFile;
  std::string arguments;
  std::string workDir;
};

Result<std::string> ReadShortcutTarget(const std::string& linkFile);
Status WriteShortcut(const std::string& linkFile, const ShortcutSpec& spec);

}  // namespace vk::platform
