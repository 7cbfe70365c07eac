// The command line of grubinst: the switches, the disk "(hdN)" and what they mean.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Result.h"

namespace vk::grubinst {

enum class Command { Install, Restore, RestorePrevious };

struct Options {
  Command command = Command::Install;
  int disk = -1;
  bool disableFloppy = false;  // --mbr-disable-floppy: the loader is never looked for on floppies
  bool previousFirst = false;  // --boot-prevmbr-first: no key, then the previous boot record
  int timeout = 0;             // --time-out=N, seconds, 0..255
  uint8_t hotKeyScan = 0;      // --hot-key=K as a BIOS scan code; 0: any key
  std::string hotKeyText;      // the switch's value as given
  std::string keyName;         // --key-name=NAME, shown in the prompt
  std::string bootFile = "grldr";  // --boot-file=NAME, the loader file in a partition's root
  std::string saveFile;            // --save=FILE
  bool skipMbrTest = false;        // --skip-mbr-test
  std::string restoreFile;         // --restore=FILE
};

// Reads the arguments after the program name. Fails with a text that names the wrong argument:
// an unknown switch, a value out of range, a missing or second disk, conflicting commands.
Result<Options> ParseOptions(const std::vector<std::string>& args);

}  // namespace vk::grubinst
