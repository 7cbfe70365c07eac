// TPartAssistClass: the adapter of the partition tool PartAssist (docs/tools.md). The tool comes
// packed in "PACmd.7z" of BinDir and is unpacked into TempDir on first use; it writes its
// results to log files in the folder "log" beside itself, and the adapter judges most commands
// by one value of the newest log.
//
// The tool is started directly through the tool runner (docs/tool-runner.md) with a command line
// built from the tool's own switches; paths and labels are quoted by the Windows rules when they
// need it, so no text reaches a command interpreter (docs/tools.md, "How the program runs the
// tool"). The log's text is read by the pure functions of uPartAssistLog.h.
//
// Used from task threads, one command at a time. The tool folder is deleted with the adapter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "disk/uPartAssistLog.h"
#include "platform/Result.h"
#include "tooling/ToolRunner.h"

namespace vk {

class TAppConfig;

class TPartAssistClass {
 public:
  // The tool is TempDir + "PACMDforUSB" + "PartAssist.exe" ("PartAssist" on Linux), before
  // Windows Vista the copy in "PACMDforUSB_NT5" when the archive holds one (decided when the
  // tool is unpacked). The configuration must outlive the adapter.
  explicit TPartAssistClass(const TAppConfig& config);
  ~TPartAssistClass();
  TPartAssistClass(const TPartAssistClass&) = delete;
  TPartAssistClass& operator=(const TPartAssistClass&) = delete;

  // The largest size change in MiB that Resize hands to the tool: its command line takes the
  // MiB count as a 32-bit signed number. A larger change is refused, never cut down.
  static constexpr int64_t kMaxResizeMiB = 2147483647;

  std::string ToolPath;
  std::string LogDir;  // the tool's folder plus "log", ending with the delimiter
  // Set when the last command was a copy that ran out of time and was ended (its error's code is
  // kErrTimeout). The stick build reads it after a failed phase, whose failure reached it as a
  // text only.
  bool TimedOut = false;
  // The lines of the last log read: trimmed name, trimmed value, in file order.
  TPartAssistLog Log;

  // Every command fails with an Error whose text is the named text, then ": " and the tool's
  // reason: the last value of its log, or without a log its last output line or exit code
  // (ToolFailureText). A copy that ran out of time fails with the code kErrTimeout.

  // Deletes every file of partition `index` of the disk. Exit code 0; "Partition clear error".
  Status ClearPartition(int disk, int index);
  // Copies `source` (a file, a folder's content, or a pattern whose folder is taken) into the
  // folder `destination` of partition `index` (empty: its root). The tool is ended after
  // `timeoutMs`. Success when it ended in time with exit code 0; "File copy error" otherwise,
  // with the code kErrTimeout when the tool was ended.
  Status CopyToPartition(int disk, int index, uint32_t timeoutMs, const std::string& destination,
                         const std::string& source);
  // Creates the hidden FAT32 partition "EFI" over the free space at the end of the disk. Log:
  // "Partition Label" = "EFI"; "Partition create error".
  Status CreateHiddenEfi(int disk);
  // Deletes all partitions. Log: "Hard Disk" = disk + 1; "Partition delete error".
  Status DeleteAll(int disk);
  // Deletes partition `index`. Log: "Hard Disk" = disk + 1; "Partition delete error".
  Status Delete(int disk, int index);
  // Formats the drive ("E:", or a partition address "2:1" of the partition manager) with the
  // file system of the index (0 FAT32, 2 NTFS; 1 exFAT and others fail without running the
  // tool) and the label. Log: "File System" contains "=> " + the name; "Partition format error".
  Status FormatPartition(const std::string& drive, int fileSystem, const std::string& label);
  // Lists the disk into Log (no value is checked). Fails when the tool or its log failed.
  Status ListDisk(int disk);
  // Initialises the disk as an empty MBR disk. Exit code 0; "Partition initialize error".
  Status InitDisk(int disk);
  // Changes partition `index` by `sizeMb` MiB: < 0 shrinks it on `side` (0 left, 1 right,
  // 2 auto), > 0 extends it by that much, 0 extends it over the free space on `side`. Log:
  // "Size" contains "=>"; "Partition resize error". A change of more than kMaxResizeMiB either
  // way is refused without running the tool.
  Status Resize(int disk, int index, int64_t sizeMb, int side);
  // Lists the disk and tells whether its first partition is marked "*" (it has no drive letter).
  // Fails with ListDisk's error when the listing fails.
  Result<bool> ReadFirstPartitionMark(int disk);

 private:
  // Unpacks the tool when it is missing.
  Status EnsureTool();
  // Runs the tool with the arguments in its own folder, waiting at most `timeoutMs`, judged by
  // `judge`. A failure to start or a time-out reads "`error`: reason" (no prefix when `error`
  // is empty) and keeps its code.
  Result<ToolOutcome> RunTool(const std::vector<std::string>& arguments, uint32_t timeoutMs,
                              const std::string& error, ToolJudge judge);
  // Reads the newest log into Log and deletes every log; false when there is none.
  bool ReadLog();
  // The rule of a command judged by its exit code alone: the tool's reason follows `error`, the
  // last log line or, without a log, the tool's last output line or its exit code.
  ToolJudge ExitCodeWithLogReason(const std::string& error);
  // Runs a log-checked command: `name` must equal `expected` or, upper-cased, contain it.
  Status RunChecked(const std::vector<std::string>& arguments, const std::string& name,
                    const std::string& expected, const char* error);
  // Runs a command judged by its exit code alone.
  Status RunPlain(const std::vector<std::string>& arguments, uint32_t timeoutMs, const char* error);
  // Starts a command: TimedOut and Log cleared.
  void Begin();
  // Ends a command: TimedOut from its answer, which is returned.
  Status Finish(Status done);

  const TAppConfig& config_;
  ToolRunner runner_;
  std::string toolFolder_;  // TempDir + "PACMDforUSB" (or the NT5 folder), with the delimiter
};

// The source rule of CopyToPartition: the trimmed source when it is a file, else its nearest
// existing folder (walking up). Empty when nothing on the way exists.
std::string CopySourceOf(const std::string& source);
// The destination switch value: empty without destination; else the destination without
// trailing delimiter, reduced to its folder when the source is a file and it has an extension.
std::string CopyDestinationOf(const std::string& destination, bool sourceIsFile);

}  // namespace vk
