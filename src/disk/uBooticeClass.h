// TBooticeClass: the adapter of the boot tool BOOTICEx86 (docs/tools.md). It activates the first
// partition entry, makes a partition the first entry and gives a partition a drive letter. The
// tool runs through the tool runner (docs/tool-runner.md) hidden in its own folder and is judged
// by its exit code, which is the system error code of its failure; the error then carries that
// code, the system's message for it and the tool's last line.
//
// Used from task threads, one command at a time; each command returns its own failure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Result.h"
#include "tooling/ToolRunner.h"

namespace vk {

class TAppConfig;

class TBooticeClass {
 public:
  // The tool is "BOOTICEx86.exe" ("BOOTICEx86" on Linux) in the configuration's BinDir. The
  // configuration must outlive the adapter.
  explicit TBooticeClass(const TAppConfig& config);

  std::string ToolPath;

  // Each command fails with its named text; when the failure has a system error code, that code
  // is the error's code and the text goes on with ": ", the system's message and the tool's line.
  //
  // Marks the partition in the first entry of disk N active; fails with "Activate partition error".
  Status Activate(int disk);
  // Makes partition `entry` (1-based, in order of starting offset) the first partition entry;
  // fails with "Set first partition error".
  Status SetFirstPartition(int disk, int entry);
  // Gives the partition at `index` (0-based) a drive letter; fails with "Partition assign letter
  // error". On Linux and for image disks the tool answers that drive letters do not apply there.
  Status AssignLetter(int disk, int index);

 private:
  // Runs the tool; a failure reads `error`, followed by ": " and the system's message when the
  // failure has a system error code (the error's code, 0 when none).
  Status Run(std::vector<std::string> arguments, const char* error);

  ToolRunner runner_;
};

}  // namespace vk
