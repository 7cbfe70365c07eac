#include "disk/uPartAssistClass.h"

#include <algorithm>
#include <cctype>

#include "app/uAppConfig.h"
#include "app/uFileFunctions.h"
#include "tooling/uSevenZipClass.h"
#include "tooling/uToolPrograms.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "platform/SystemInfo.h"

namespace vk {

namespace {

constexpr const char* kFolder = "PACMDforUSB";
constexpr const char* kFolderNt5 = "PACMDforUSB_NT5";
constexpr const char* kFileExtractError = "File extract error";

// The file systems of the format dialog by index; only FAT32 and NTFS go to the tool.
constexpr const char* kFileSystems[] = {"FAT32", "ExFat", "NTFS"};
// The sides of a resize by index.
constexpr const char* kSides[] = {"left", "right", "auto"};

// Every "*.log" below `folder`, sorted by path, so that the newest of the tool's logs is last.
void CollectLogs(const std::string& folder, std::vector<std::string>& found) {
  auto entries = platform::ListDir(folder);
  if (!entries) return;
  for (const auto& e : *entries) {
    const std::string path = folder + e.name;
    if (e.isDir) CollectLogs(path + platform::PathDelim(), found);
    else if (EndsWithNoCase(e.name, ".log")) found.push_back(path);
  }
}

// Destinations are written with '\\' by the callers on both systems, so both delimiters count.
std::string WithoutTrailingDelimiters(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

std::string ParentOf(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

}  // namespace

std::string CopySourceOf(const std::string& source) {
  std::string path = Trim(source);
  if (path.empty()) return {};
  if (platform::FileExists(path)) return path;
  // A pattern such as "...\UEFI\*" or a file that is not there: its nearest existing folder.
  while (!platform::DirExists(path)) {
    const std::string parent = ParentOf(WithoutTrailingDelimiters(path));
    if (parent.empty() || parent == path) return {};
    path = parent;
  }
  return WithoutTrailingDelimiters(path);
}

std::string CopyDestinationOf(const std::string& destination, bool sourceIsFile) {
  std::string dest = WithoutTrailingDelimiters(Trim(destination));
  if (dest.empty() || dest == "\\" || dest == "/") return {};
  const size_t cut = dest.find_last_of("/\\");
  const std::string name = cut == std::string::npos ? dest : dest.substr(cut + 1);
  if (sourceIsFile && name.find('.') != std::string::npos) dest = ParentOf(dest);
  return dest;
}

TPartAssistClass::TPartAssistClass(const TAppConfig& config) : config_(config), runner_(config) {
  toolFolder_ = config.TempDir + kFolder + platform::PathDelim();
  ToolPath = toolFolder_ + ToolProgramName("PartAssist");
  LogDir = toolFolder_ + "log" + platform::PathDelim();
}

TPartAssistClass::~TPartAssistClass() {
  // The unpacked tool and its logs live only as long as the adapter.
  for (const char* folder : {kFolder, kFolderNt5}) {
    const std::string path = config_.TempDir + folder;
    // A destructor has no one to tell; what stays lies in the work folder, cleared at the end.
    if (platform::DirExists(path)) (void)DeleteTree(path);
  }
}

Status TPartAssistClass::EnsureTool() {
  const auto facts = platform::CurrentSystemFacts();
  const bool beforeVista = facts.family == platform::OsFamily::Windows && facts.major < 6;
  const std::string nt5Folder = config_.TempDir + kFolderNt5 + platform::PathDelim();
  auto choose = [&] {
    // Before Windows Vista the archive's NT5 copy is taken when it has one.
    const std::string nt5Tool = nt5Folder + ToolProgramName("PartAssist");
    toolFolder_ = beforeVista && platform::FileExists(nt5Tool)
                      ? nt5Folder
                      : config_.TempDir + kFolder + platform::PathDelim();
    ToolPath = toolFolder_ + ToolProgramName("PartAssist");
    LogDir = toolFolder_ + "log" + platform::PathDelim();
  };
  choose();
  if (platform::FileExists(ToolPath)) return Status::Ok();
  // The archive adapter verifies "PACmd.7z" against the hash list before it unpacks anything.
  TSevenZipClass sevenZip(config_);
  if (Status unpacked = sevenZip.ExtractPACmd(); !unpacked) {
    if (IsToolVerifyError(unpacked.error())) return unpacked;
    return MakeError(kFileExtractError);
  }
  choose();
  if (!platform::FileExists(ToolPath)) return MakeError(kFileExtractError);
  return Status::Ok();
}

Result<ToolOutcome> TPartAssistClass::RunTool(const std::vector<std::string>& arguments,
                                              uint32_t timeoutMs, const std::string& error,
                                              ToolJudge judge) {
  ToolCommand c;
  c.tool = ToolPath;
  c.arguments = arguments;
  // EnsureTool has just found or unpacked it; the archive was verified.
  c.verify = ToolVerify::Exists;
  c.missingText = kFileExtractError;
  c.workDir = toolFolder_;
  c.timeoutMs = timeoutMs;
  c.failureText = error;
  c.judge = std::move(judge);
  return runner_.Run(c);
}

bool TPartAssistClass::ReadLog() {
  Log.clear();
  std::vector<std::string> found;
  CollectLogs(LogDir, found);
  if (found.empty()) return false;
  std::sort(found.begin(), found.end());
  auto text = platform::ReadFileBytes(found.back());
  if (text) Log = ParsePartAssistLog(*text);
  for (const std::string& file : found)
    IgnoreFailure(platform::RemoveFile(file),
                  "a log left behind lies in the work folder, which is cleared at the end");
  return text.ok();
}

ToolJudge TPartAssistClass::ExitCodeWithLogReason(const std::string& error) {
  return [this, error](const ToolOutcome& o) -> Status {
    if (o.exitCode == 0) return Status::Ok();
    // The tool's own reason is the last line of its log; without a log (the tool could not
    // write one) its last output line or its exit code.
    const bool logged = ReadLog() && !PartAssistLogLastValue(Log).empty();
    return MakeError(logged ? error + ": " + PartAssistLogLastValue(Log)
                            : ToolFailureText(error, o));
  };
}

void TPartAssistClass::Begin() {
  TimedOut = false;
  Log.clear();
}

Status TPartAssistClass::Finish(Status done) {
  TimedOut = !done && done.error().code == kErrTimeout;
  return done;
}

Status TPartAssistClass::RunChecked(const std::vector<std::string>& arguments,
                                    const std::string& name, const std::string& expected,
                                    const char* error) {
  Begin();
  if (Status ready = EnsureTool(); !ready) return Finish(std::move(ready));
  // Judged by the log alone, whatever the exit code.
  auto judge = [&](const ToolOutcome& o) -> Status {
    if (ReadLog() && PartAssistLogConfirms(Log, name, expected)) return Status::Ok();
    const std::string last = PartAssistLogLastValue(Log);
    return MakeError(last.empty() ? ToolFailureText(error, o) : std::string(error) + ": " + last);
  };
  return Finish(StatusOf(RunTool(arguments, platform::kInfinite, error, judge)));
}

Status TPartAssistClass::RunPlain(const std::vector<std::string>& arguments, uint32_t timeoutMs,
                                  const char* error) {
  Begin();
  if (Status ready = EnsureTool(); !ready) return Finish(std::move(ready));
  return Finish(StatusOf(RunTool(arguments, timeoutMs, error, ExitCodeWithLogReason(error))));
}

Status TPartAssistClass::ClearPartition(int disk, int index) {
  return RunPlain({"/hd:" + std::to_string(disk), "/whide:" + std::to_string(index), "/delfiles"},
                  platform::kInfinite, "Partition clear error");
}

Status TPartAssistClass::CopyToPartition(int disk, int index, uint32_t timeoutMs,
                                         const std::string& destination,
                                         const std::string& source) {
  constexpr const char* kError = "File copy error";
  const std::string from = CopySourceOf(source);
  if (from.empty()) {
    Begin();
    return Finish(MakeError(kError));
  }
  std::vector<std::string> args{"/hd:" + std::to_string(disk), "/whide:" + std::to_string(index),
                                "/src:" + from};
  const std::string dest = CopyDestinationOf(destination, platform::FileExists(from));
  if (!dest.empty()) args.push_back("/dest:" + dest);
  // A time-out fails with kErrTimeout and sets TimedOut, which the stick build records as such.
  return RunPlain(args, timeoutMs, kError);
}

Status TPartAssistClass::CreateHiddenEfi(int disk) {
  return RunChecked({"/hd:" + std::to_string(disk), "/cre", "/pri", "/size:auto", "/end",
                     "/fs:fat32", "/hide", "/align", "/label:EFI"},
                    "Partition Label", "EFI", "Partition create error");
}

Status TPartAssistClass::DeleteAll(int disk) {
  return RunChecked({"/hd:" + std::to_string(disk), "/del:all"}, "Hard Disk",
                    std::to_string(disk + 1), "Partition delete error");
}

Status TPartAssistClass::Delete(int disk, int index) {
  return RunChecked({"/hd:" + std::to_string(disk), "/del:" + std::to_string(index)}, "Hard Disk",
                    std::to_string(disk + 1), "Partition delete error");
}

Status TPartAssistClass::FormatPartition(const std::string& drive, int fileSystem,
                                         const std::string& label) {
  constexpr const char* kError = "Partition format error";
  if (fileSystem != 0 && fileSystem != 2) {
    // The tool formats FAT32 and NTFS only; exFAT is never handed to it.
    Begin();
    return Finish(MakeError(kError));
  }
  std::string target = Trim(drive);
  // "E:" or "E:\\" is given as the letter alone; a partition address "2:1" stays whole.
  const bool letter = target.size() >= 2 && target.size() <= 3 && target[1] == ':' &&
                      std::isalpha(static_cast<unsigned char>(target[0])) &&
                      (target.size() == 2 || target[2] == '\\' || target[2] == '/');
  if (letter) target.resize(1);
  else target = WithoutTrailingDelimiters(target);
  const std::string name = kFileSystems[fileSystem];
  return RunChecked({"/fmt:" + target, "/fs:" + ToLowerAscii(name), "/label:" + Trim(label)},
                    "File System", "=> " + name, kError);
}

Status TPartAssistClass::ListDisk(int disk) {
  Begin();
  if (Status ready = EnsureTool(); !ready) return Finish(std::move(ready));
  // No value is checked: the log must be there, and a failed listing says why in its last line.
  auto judge = [this](const ToolOutcome& o) -> Status {
    if (!ReadLog()) return MakeError(ToolFailureText("the partition tool wrote no log", o));
    if (o.exitCode != 0) {
      const std::string last = PartAssistLogLastValue(Log);
      return MakeError(last.empty() ? ToolFailureText("", o) : last);
    }
    return Status::Ok();
  };
  return Finish(StatusOf(RunTool({"/list:" + std::to_string(disk)}, platform::kInfinite, "", judge)));
}

Status TPartAssistClass::InitDisk(int disk) {
  return RunPlain({"/init:" + std::to_string(disk)}, platform::kInfinite, "Partition initialize error");
}

Status TPartAssistClass::Resize(int disk, int index, int64_t sizeMb, int side) {
  constexpr const char* kError = "Partition resize error";
  if (side < 0 || side > 2) {
    Begin();
    return Finish(MakeError(kError));
  }
  // The magnitude without negating: -INT64_MIN does not exist.
  const uint64_t magnitude =
      sizeMb < 0 ? uint64_t{0} - static_cast<uint64_t>(sizeMb) : static_cast<uint64_t>(sizeMb);
  if (magnitude > static_cast<uint64_t>(kMaxResizeMiB)) {
    Begin();
    return Finish(MakeError(std::string(kError) + ": a size change of " +
                            (sizeMb < 0 ? "-" : "") + std::to_string(magnitude) +
                            " MiB is more than the partition tool takes (at most " +
                            std::to_string(kMaxResizeMiB) + " MiB)"));
  }
  std::string sidePart;
  if (sizeMb < 0) sidePart = std::string("/reduce-") + kSides[side] + ":" + std::to_string(magnitude);
  else if (sizeMb > 0) sidePart = "/extend:" + std::to_string(magnitude);
  else sidePart = std::string("/extend:") + kSides[side];
  return RunChecked({"/hd:" + std::to_string(disk), "/resize:" + std::to_string(index), sidePart,
                     "/align"},
                    "Size", "=>", kError);
}

Result<bool> TPartAssistClass::ReadFirstPartitionMark(int disk) {
  if (Status listed = ListDisk(disk); !listed) return listed.error();
  return PartAssistFirstPartitionMarked(Log, disk);
}

}  // namespace vk
