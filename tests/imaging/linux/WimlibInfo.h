// What Debian's wimlib-imagex says of a WIM file, for the Linux tests that hold the library's
// files against it.
#pragma once

#include <cstdint>
#include <map>
#include <sstream>
#include <string>

#include "platform/Strings.h"
#include "support/TestSupport.h"

namespace vk::test {

// "Key: value" lines of `wimlib-imagex info`, per image (index 0: the file's own lines).
inline std::map<uint32_t, std::map<std::string, std::string>> WimlibInfo(const std::string& file) {
  std::map<uint32_t, std::map<std::string, std::string>> info;
  std::istringstream lines(RunTool("wimlib-imagex info '" + file + "'"));
  uint32_t image = 0;
  for (std::string line; std::getline(lines, line);) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = Trim(line.substr(0, colon));
    const std::string value = Trim(line.substr(colon + 1));
    if (key == "Index") image = static_cast<uint32_t>(std::stoul(value));
    info[image][key] = value;
  }
  return info;
}

}  // namespace vk::test
