// The builder's command line: the switches of the three command lines the ISO adapter builds
// (docs/oscdimg.md), case-insensitive, with values attached to their switch.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Result.h"

namespace vk::iso {

// One El Torito entry: the platform (0 = BIOS, 0xEF = UEFI) and the boot image file. Every
// entry boots without emulation.
struct BootEntrySpec {
  uint8_t platform = 0;
  std::string file;
};

struct Options {
  bool noSizeLimit = false;     // -m
  bool shareIdentical = false;  // -o
  bool includeHidden = false;   // -h
  bool longNames = false;       // -n
  bool keepLowerCase = false;   // -d
  bool utcTimes = false;        // -g
  bool ansiNames = false;       // -c
  bool udf = false;             // -u1 (with -udfver102: the only UDF revision written)
  std::string label;            // -l
  std::vector<BootEntrySpec> boot;  // -b (one BIOS entry) or -bootdata:N#...
  std::string source;
  std::string target;
};

// Reads the arguments (without the program name). A switch it does not know, a value missing, a
// boot entry it cannot write or a missing source or target is an error naming the argument.
Result<Options> ParseCommandLine(const std::vector<std::string>& args);

}  // namespace vk::iso
