/*
 * Gives the tool file names used on Linux, which carry no extension, and looks for 7-Zip first in
 * the program's own folder, then along the search path.
 */
#include <unistd.h>

#include "tooling/uToolPrograms.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Strings.h"

namespace vk {

std::string ToolProgramName(const std::string& baseName) { return baseName; }

std::string SevenZipProgramName() { return "7zz"; }

// binDir must end with its separator, since the name is appended directly. An empty result means
// not found; ToolRunner's existence check then reports it.
std::string FindSevenZipProgram(const std::string& binDir) {
  const std::string own = binDir + SevenZipProgramName();
  if (platform::FileExists(own)) return own;
  const std::string path = platform::GetEnv("PATH");
  for (const std::string& dir : Split(path.empty() ? "/usr/bin:/bin" : path, ':')) {
    if (dir.empty() || dir.front() != '/') continue;  // never a relative folder of the search path
    const std::string candidate = dir + "/" + SevenZipProgramName();
    if (::access(candidate.c_str(), X_OK) == 0 && platform::FileExists(candidate)) return candidate;
  }
  return {};
}

}  // namespace vk
