// oscdimg: the project's own ISO image builder (docs/oscdimg.md). It accepts the command lines
// the ISO adapter builds:
//   oscdimg -m -o -h -n -bFILE -lLABEL SOURCE TARGET
//   oscdimg -m -o -h -u1 -udfver102 -bFILE -lLABEL SOURCE TARGET
//   oscdimg -h -m -o -d -g -c -n -bootdata:2#p0,e,bFILE#pEF,e,bFILE -lLABEL SOURCE TARGET
// It prints progress lines while it works and "Done." as the last line on success (exit 0); on
// failure the last line is the reason and the exit code is 1, and no target is left behind.
#include <cstdio>
#include <string>

#include "CommandLine.h"
#include "IsoBuild.h"
#include "platform/Process.h"
#include "platform/Text.h"

namespace {

// Output goes out in the code page the caller decodes captured output with (UTF-8 on Linux).
void Print(const std::string& text) {
  const std::string bytes = vk::platform::Utf8ToAnsi(text + "\n");
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

int Run(const std::vector<std::string>& args) {
  auto options = vk::iso::ParseCommandLine(args);
  if (!options) {
    Print("Usage: oscdimg [-m] [-o] [-h] [-n] [-d] [-g] [-c] [-u1 -udfver102] [-bFILE | -bootdata:N#pXX,e,bFILE...] "
          "[-lLABEL] SOURCE TARGET");
    Print("ERROR: " + options.error().text);
    return 1;
  }
  vk::Status s = vk::iso::BuildImage(*options, Print);
  if (!s) {
    Print("ERROR: " + s.error().text);
    return 1;
  }
  Print("Done.");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(vk::platform::ProgramArguments(argc, argv));
  } catch (const std::exception& e) {
    // Out of memory and the like: still an error with a reason as the last line, never a crash.
    Print(std::string("ERROR: An unexpected error occurred: ") + e.what());
    return 1;
  }
}
