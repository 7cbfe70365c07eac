// TGDiskClass: the adapter of the disk tool GDisk32 (docs/tools.md). It wipes a disk to an empty
// MBR, creates primary partitions and deletes partitions, judging the tool by its output or its
// exit code, and keeps the last failure's text. The tool takes the physical disk number plus 1.
//
// Used from task threads, one command at a time; LastError keeps the last command's result.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vk {

class TAppConfig;

class TGDiskClass {
 public:
  // The tool is "GDisk32.exe" ("GDisk32" on Linux) in the configuration's BinDir; its working
  // folder is TempDir. The configuration must outlive the adapter.
  explicit TGDiskClass(const TAppConfig& config);

  std::string ToolPath;
  std::string LastError;

  // Wipes disk N and writes an empty MBR. True when the output contains "reinitialised"; else
  // LastError = "Partition initialize error: " + the last output line.
  bool WipeDisk(int disk);
  // Creates the FAT "EFI" partition of `sizeMb` MiB at the end of the disk. True when the output
  // contains "*CREATED*" in any letter case; else "EFI partition create error: " + last line.
  bool CreateEfi(int disk, int sizeMb);
  // Creates a formatted primary partition of `sizeMb` MiB (0: the whole free space), with the
  // NTFS option for file-system index 2. Judged as CreateEfi, with "Partition create error".
  bool CreatePartition(int disk, int sizeMb, int fileSystem);
  // Deletes every partition. True when the tool exits with code 0; else "Partition delete error".
  bool DeleteAll(int disk);
  // Deletes the partition at `index` (0-based, in order of starting offset). True when the tool
  // exits with code 0; else "Partition delete error", followed by the reason when the tool could
  // not be run at all.
  bool DeletePartition(int disk, int index);

 private:
  // Verifies the tool and runs it captured; the output, or empty with LastError set.
  std::optional<std::string> RunCapturedTool(const std::string& arguments);
  // Verifies the tool and runs it hidden; true on exit code 0. `reason` gets the run's own
  // error when the tool could not be started.
  bool RunPlain(const std::string& arguments, std::string& reason);
  // The output judged against `mark`; LastError is `error` plus the last line otherwise.
  bool Judge(const std::optional<std::string>& output, const char* mark, const char* error);

  const TAppConfig& config_;
};

}  // namespace vk
