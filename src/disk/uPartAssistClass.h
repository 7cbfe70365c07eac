// TPartAssistClass: the adapter of the partition tool PartAssist (docs/tools.md). The tool comes
// packed in "PACmd.7z" of BinDir and is unpacked into TempDir on first use; it writes its
// results to log files in the folder "log" beside itself, and the adapter judges most commands
// by one value of the newest log.
//
// The tool is started directly with a command line built from the tool's own switches; paths and
// labels are quoted by the Windows rules when they need it, so no text reaches a command
// interpreter (docs/tools.md, "How the program runs the tool").
//
// Used from task threads, one command at a time. The tool folder is deleted with the adapter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

  std::string ToolPath;
  std::string LogDir;  // the tool's folder plus "log", ending with the delimiter
  std::string LastError;
  // The system error code of the last failure: 258 when a copy ran out of time and was ended.
  uint32_t LastErrorCode = 0;
  // The lines of the last log read: trimmed name, trimmed value, in file order.
  std::vector<std::pair<std::string, std::string>> Log;

  // Deletes every file of partition `index` of the disk. Exit code 0; "Partition clear error".
  bool ClearPartition(int disk, int index);
  // Copies `source` (a file, a folder's content, or a pattern whose folder is taken) into the
  // folder `destination` of partition `index` (empty: its root). The tool is ended after
  // `timeoutMs`. True when it ended in time with exit code 0; "File copy error" otherwise.
  bool CopyToPartition(int disk, int index, uint32_t timeoutMs, const std::string& destination,
                       const std::string& source);
  // Creates the hidden FAT32 partition "EFI" over the free space at the end of the disk. Log:
  // "Partition Label" = "EFI"; "Partition create error".
  bool CreateHiddenEfi(int disk);
  // Deletes all partitions. Log: "Hard Disk" = disk + 1; "Partition delete error".
  bool DeleteAll(int disk);
  // Deletes partition `index`. Log: "Hard Disk" = disk + 1; "Partition delete error".
  bool Delete(int disk, int index);
  // Formats the drive ("E:", or a partition address "2:1" of the partition manager) with the
  // file system of the index (0 FAT32, 2 NTFS; 1 exFAT and others fail without running the
  // tool) and the label. Log: "File System" contains "=> " + the name; "Partition format error".
  bool FormatPartition(const std::string& drive, int fileSystem, const std::string& label);
  // Lists the disk into Log (no value is checked). False when the tool or its log failed.
  bool ListDisk(int disk);
  // Initialises the disk as an empty MBR disk. Exit code 0; "Partition initialize error".
  bool InitDisk(int disk);
  // Changes partition `index` by `sizeMb` MiB: < 0 shrinks it on `side` (0 left, 1 right,
  // 2 auto), > 0 extends it by that much, 0 extends it over the free space on `side`. Log:
  // "Size" contains "=>"; "Partition resize error".
  bool Resize(int disk, int index, int sizeMb, int side);
  // Lists the disk and tells whether its first partition is marked "*" (it has no drive letter).
  bool FirstPartitionMarked(int disk);

 private:
  // Unpacks the tool when it is missing; false with LastError set.
  bool EnsureTool();
  // Runs the tool with the arguments in its own folder, waiting at most `timeoutMs`. True when
  // it ran to its end; `exitCode` gets its exit code. False with LastError/LastErrorCode set
  // when it could not be started or was ended on time-out.
  bool RunTool(const std::vector<std::string>& arguments, uint32_t timeoutMs, uint32_t& exitCode);
  // Reads the newest log into Log and deletes every log; false when there is none.
  bool ReadLog();
  // Runs a log-checked command: `name` must equal `expected` or, upper-cased, contain it.
  bool RunChecked(const std::vector<std::string>& arguments, const std::string& name,
                  const std::string& expected, const char* error);
  // Runs a command judged by its exit code alone.
  bool RunPlain(const std::vector<std::string>& arguments, const char* error);
  std::optional<std::string> Value(const std::string& name) const;

  const TAppConfig& config_;
  std::string toolFolder_;  // TempDir + "PACMDforUSB" (or the NT5 folder), with the delimiter
  std::string unpackRoot_;  // the folders the archive was unpacked to, deleted at the end
};

// The source rule of CopyToPartition: the trimmed source when it is a file, else its nearest
// existing folder (walking up). Empty when nothing on the way exists.
std::string CopySourceOf(const std::string& source);
// The destination switch value: empty without destination; else the destination without
// trailing delimiter, reduced to its folder when the source is a file and it has an extension.
std::string CopyDestinationOf(const std::string& destination, bool sourceIsFile);

}  // namespace vk
