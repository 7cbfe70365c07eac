// The project's ISO builder run as a process by its tests, and the source trees they pack.
#pragma once

#include <string>
#include <vector>

namespace vk::test {

struct IsoRun {
  int exitCode = -1;
  std::string output;
  std::vector<std::string> Lines() const;  // non-empty lines without line ends
  std::string LastLine() const;
};

// The builder copied beside the test program (oscdimg/oscdimg, oscdimg/oscdimg.exe).
std::string IsoToolPath();
IsoRun RunIsoTool(const std::vector<std::string>& args);

// The switches of the three command lines the ISO adapter builds, before -b/-bootdata, -l and the
// two paths.
extern const std::vector<std::string> kNt5Switches;   // -m -o -h -n
extern const std::vector<std::string> kNt6Switches;   // -m -o -h -u1 -udfver102
extern const std::vector<std::string> kDualSwitches;  // -h -m -o -d -g -c -n

// The switches `args` followed by `more`, for a command line built from one of the lists above.
inline std::vector<std::string> With(std::vector<std::string> args,
                                     const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Writes a file with its parent folders, failing the test on error.
void PutFile(const std::string& path, const std::string& bytes);

// A tree with Chinese and long names, a file of several MiB, nested folders, a hidden file
// (".hidden.txt", hidden by name on Linux) and two identical files of 64 KiB
// ("dup/one.bin", "dup/深/two.bin").
void MakeSampleTree(const std::string& root);

}  // namespace vk::test
