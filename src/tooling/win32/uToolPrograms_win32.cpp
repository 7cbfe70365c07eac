#include "tooling/uToolPrograms.h"
#include "platform/FileSystem.h"

namespace vk {

std::string ToolProgramName(const std::string& baseName) { return baseName + ".exe"; }

std::string SevenZipProgramName() { return "7za.exe"; }

// Only the copy the build ships in the program's own folder is used: a 7-Zip found elsewhere on
// the machine is of unknown version and origin.
std::string FindSevenZipProgram(const std::string& binDir) {
  const std::string own = binDir + SevenZipProgramName();
  return platform::FileExists(own) ? own : std::string();
}

}  // namespace vk
