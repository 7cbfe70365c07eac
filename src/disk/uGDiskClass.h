// TGDiskClass: the adapter of the disk tool GDisk32 (docs/tools.md). It wipes a disk to an empty
// MBR, creates primary partitions and deletes partitions through the tool runner
// (docs/tool-runner.md), judging the tool by its output or its exit code. The tool takes the
// physical disk number plus 1.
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

class TGDiskClass {
 public:
  // The tool is "GDisk32.exe" ("GDisk32" on Linux) in the configuration's BinDir; its working
  // folder is TempDir. The configuration must outlive the adapter.
  explicit TGDiskClass(const TAppConfig& config);

  std::string ToolPath;

  // Wipes disk N and writes an empty MBR. Success when the output contains "reinitialised";
  // else "Partition initialize error: " + the tool's words (ToolFailureText).
  Status WipeDisk(int disk);
  // Creates the FAT "EFI" partition of `sizeMb` MiB at the end of the disk. Success when the
  // output contains "*CREATED*" in any letter case; else "EFI partition create error: " + the
  // tool's words.
  Status CreateEfi(int disk, int sizeMb);
  // Creates a formatted primary partition of `sizeMb` MiB (0: the whole free space), with the
  // NTFS option for file-system index 2. Judged as CreateEfi, with "Partition create error".
  Status CreatePartition(int disk, int sizeMb, int fileSystem);
  // Deletes every partition. Success when the tool exits with code 0; else "Partition delete
  // error: " + the tool's words, or "Partition delete error" alone when the tool could not be
  // started.
  Status DeleteAll(int disk);
  // Deletes the partition at `index` (0-based, in order of starting offset). Success when the
  // tool exits with code 0; else "Partition delete error: " + the tool's words, or the reason
  // when the tool could not be run at all.
  Status DeletePartition(int disk, int index);

 private:
  // The command "DISK+1 /y ARGUMENTS" in TempDir; a failure to start reads "`error`: reason".
  ToolCommand Command(int disk, std::vector<std::string> arguments, const char* error) const;
  // Runs a command judged by a mark in its output.
  Status RunMarked(int disk, std::vector<std::string> arguments, const char* mark,
                   const char* error);

  const TAppConfig& config_;
  ToolRunner runner_;
};

}  // namespace vk
