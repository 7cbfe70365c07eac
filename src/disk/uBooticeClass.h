// TBooticeClass: the adapter of the boot tool BOOTICEx86 (docs/tools.md). It activates the first
// partition entry, makes a partition the first entry and gives a partition a drive letter. The
// tool runs hidden in its own folder and is judged by its exit code, which is the system error
// code of its failure; LastError then carries the system's message for that code.
//
// Used from task threads, one command at a time.
#pragma once

#include <cstdint>
#include <string>

namespace vk {

class TAppConfig;

class TBooticeClass {
 public:
  // The tool is "BOOTICEx86.exe" ("BOOTICEx86" on Linux) in the configuration's BinDir. The
  // configuration must outlive the adapter.
  explicit TBooticeClass(const TAppConfig& config);

  std::string ToolPath;
  std::string LastError;
  // The system error code of the last failure (0 when the failure had none).
  uint32_t LastErrorCode = 0;

  // Marks the partition in the first entry of disk N active. "Activate partition error".
  bool Activate(int disk);
  // Makes partition `entry` (1-based, in order of starting offset) the first partition entry.
  // "Set first partition error".
  bool SetFirstPartition(int disk, int entry);
  // Gives the partition at `index` (0-based) a drive letter. "Partition assign letter error".
  // On Linux and for image disks the tool answers that drive letters do not apply there.
  bool AssignLetter(int disk, int index);

 private:
  // Runs the tool; on failure LastError = `error`, followed by ": " and the system's message
  // when the failure has a system error code.
  bool Run(const std::string& arguments, const char* error);

  const TAppConfig& config_;
};

}  // namespace vk
