// grubinst: installs the project's boot code into the MBR and the sectors in front of the first
// partition of a disk "(hdN)", which at boot waits for a hot key and then starts a loader file
// or the previous boot record; and puts the previous state back. docs/grubinst.md describes the
// switches, the sectors and the save file. It prints nothing on success; on failure it prints
// the reason as its last line and exits with 1.
#include <cstdio>

#include "BootFiles.h"
#include "Install.h"
#include "Options.h"
#include "Restore.h"
#include "platform/Process.h"

namespace {

int Fail(const vk::Error& e) {
  std::printf("grubinst: error: %s\n", e.text.c_str());
  std::fflush(stdout);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vk::grubinst;
  auto options = ParseOptions(vk::platform::ProgramArguments(argc, argv));
  if (!options) return Fail(options.error());
  vk::Status done;
  switch (options->command) {
    case Command::Install: {
      auto files = LoadBootFiles();
      if (!files) return Fail(files.error());
      done = Install(*options, *files);
      break;
    }
    case Command::Restore:
      done = RestoreFromFile(*options);
      break;
    case Command::RestorePrevious:
      done = RestorePrevious(*options);
      break;
  }
  if (!done) return Fail(done.error());
  return 0;
}
