#include "disk/uPartAssistClass.h"

#include <algorithm>
#include <cctype>

#include "app/uAppConfig.h"
#include "app/uFileFunctions.h"
#include "app/uRunFunctions.h"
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

TPartAssistClass::TPartAssistClass(const TAppConfig& config) : config_(config) {
  toolFolder_ = config.TempDir + kFolder + platform::PathDelim();
  ToolPath = toolFolder_ + ToolProgramName("PartAssist");
  LogDir = toolFolder_ + "log" + platform::PathDelim();
}

TPartAssistClass::~TPartAssistClass() {
  // The unpacked tool and its logs live only as long as the adapter.
  for (const char* folder : {kFolder, kFolderNt5}) {
    const std::string path = config_.TempDir + folder;
    if (platform::DirExists(path)) (void)DeleteTree(path);
  }
}

bool TPartAssistClass::EnsureTool() {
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
  if (platform::FileExists(ToolPath)) return true;
  if (!config_.VerifyFile(config_.BinDir + "PACmd.7z")) {
    LastError = kFileVerifyError;
    return false;
  }
  TSevenZipClass sevenZip(config_);
  if (!sevenZip.ExtractPACmd()) {
    LastError = kFileExtractError;
    return false;
  }
  choose();
  if (!platform::FileExists(ToolPath)) {
    LastError = kFileExtractError;
    return false;
  }
  return true;
}

bool TPartAssistClass::RunTool(const std::vector<std::string>& arguments, uint32_t timeoutMs,
                               uint32_t& exitCode) {
  // The tool is started directly: every argument is quoted by the rules its command line is
  // split by, so a blank or a shell character in a path or label stays part of that argument.
  std::string commandLine = "\"" + ToolPath + "\"";
  for (const std::string& a : arguments) commandLine += " " + platform::QuoteArgument(a);
  auto run = RunProcess(commandLine, platform::kShowHide, timeoutMs, toolFolder_);
  if (!run) {
    LastErrorCode = run.error().code == kErrGeneric ? 0 : run.error().code;
    LastError = run.error().text;
    return false;
  }
  exitCode = *run;
  return true;
}

bool TPartAssistClass::ReadLog() {
  Log.clear();
  std::vector<std::string> found;
  CollectLogs(LogDir, found);
  if (found.empty()) return false;
  std::sort(found.begin(), found.end());
  auto text = platform::ReadFileBytes(found.back());
  if (text) {
    for (const std::string& raw : Split(Trim(*text), '\n')) {
      const size_t colon = raw.find(':');
      if (colon == std::string::npos) continue;
      const std::string name = Trim(raw.substr(0, colon));
      if (!name.empty()) Log.emplace_back(name, Trim(raw.substr(colon + 1)));
    }
  }
  for (const std::string& file : found) (void)platform::RemoveFile(file);
  return text.ok();
}

std::optional<std::string> TPartAssistClass::Value(const std::string& name) const {
  for (const auto& [n, v] : Log)
    if (EqualsNoCase(n, name)) return v;
  return std::nullopt;
}

bool TPartAssistClass::RunChecked(const std::vector<std::string>& arguments,
                                  const std::string& name, const std::string& expected,
                                  const char* error) {
  LastError.clear();
  LastErrorCode = 0;
  Log.clear();
  if (!EnsureTool()) return false;
  uint32_t exitCode = 0;
  if (!RunTool(arguments, kInfinite, exitCode)) {
    LastError = std::string(error) + ": " + LastError;
    return false;
  }
  if (ReadLog()) {
    const auto value = Value(name);
    if (value && (EqualsNoCase(*value, expected) ||
                  ToUpperAscii(*value).find(ToUpperAscii(expected)) != std::string::npos))
      return true;
  }
  const std::string last = Log.empty() ? std::string() : Log.back().second;
  LastError = last.empty() ? std::string(error) : std::string(error) + ": " + last;
  return false;
}

bool TPartAssistClass::RunPlain(const std::vector<std::string>& arguments, const char* error) {
  LastError.clear();
  LastErrorCode = 0;
  Log.clear();
  if (!EnsureTool()) return false;
  uint32_t exitCode = 0;
  if (!RunTool(arguments, kInfinite, exitCode)) {
    LastError = std::string(error) + ": " + LastError;
    return false;
  }
  if (exitCode == 0) return true;
  // The tool's own reason is the last line of its log.
  const bool logged = ReadLog() && !Log.empty() && !Log.back().second.empty();
  LastError = logged ? std::string(error) + ": " + Log.back().second : std::string(error);
  return false;
}

bool TPartAssistClass::ClearPartition(int disk, int index) {
  return RunPlain({"/hd:" + std::to_string(disk), "/whide:" + std::to_string(index), "/delfiles"},
                  "Partition clear error");
}

bool TPartAssistClass::CopyToPartition(int disk, int index, uint32_t timeoutMs,
                                       const std::string& destination, const std::string& source) {
  constexpr const char* kError = "File copy error";
  LastError.clear();
  LastErrorCode = 0;
  Log.clear();
  const std::string from = CopySourceOf(source);
  if (from.empty()) {
    LastError = kError;
    return false;
  }
  if (!EnsureTool()) return false;
  std::vector<std::string> args{"/hd:" + std::to_string(disk), "/whide:" + std::to_string(index),
                                "/src:" + from};
  const std::string dest = CopyDestinationOf(destination, platform::FileExists(from));
  if (!dest.empty()) args.push_back("/dest:" + dest);
  uint32_t exitCode = 0;
  if (!RunTool(args, timeoutMs, exitCode)) {
    // A time-out leaves LastErrorCode at 258, which the stick build records as such.
    LastError = std::string(kError) + ": " + LastError;
    return false;
  }
  if (exitCode == 0) return true;
  const bool logged = ReadLog() && !Log.empty() && !Log.back().second.empty();
  LastError = logged ? std::string(kError) + ": " + Log.back().second : std::string(kError);
  return false;
}

bool TPartAssistClass::CreateHiddenEfi(int disk) {
  return RunChecked({"/hd:" + std::to_string(disk), "/cre", "/pri", "/size:auto", "/end",
                     "/fs:fat32", "/hide", "/align", "/label:EFI"},
                    "Partition Label", "EFI", "Partition create error");
}

bool TPartAssistClass::DeleteAll(int disk) {
  return RunChecked({"/hd:" + std::to_string(disk), "/del:all"}, "Hard Disk",
                    std::to_string(disk + 1), "Partition delete error");
}

bool TPartAssistClass::Delete(int disk, int index) {
  return RunChecked({"/hd:" + std::to_string(disk), "/del:" + std::to_string(index)}, "Hard Disk",
                    std::to_string(disk + 1), "Partition delete error");
}

bool TPartAssistClass::FormatPartition(const std::string& drive, int fileSystem,
                                       const std::string& label) {
  constexpr const char* kError = "Partition format error";
  if (fileSystem != 0 && fileSystem != 2) {
    // The tool formats FAT32 and NTFS only; exFAT is never handed to it.
    LastError = kError;
    LastErrorCode = 0;
    Log.clear();
    return false;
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

bool TPartAssistClass::ListDisk(int disk) {
  LastError.clear();
  LastErrorCode = 0;
  Log.clear();
  if (!EnsureTool()) return false;
  uint32_t exitCode = 0;
  if (!RunTool({"/list:" + std::to_string(disk)}, kInfinite, exitCode)) return false;
  if (!ReadLog()) {
    LastError = "the partition tool wrote no log";
    return false;
  }
  if (exitCode != 0 && !Log.empty()) LastError = Log.back().second;
  return exitCode == 0;
}

bool TPartAssistClass::InitDisk(int disk) {
  return RunPlain({"/init:" + std::to_string(disk)}, "Partition initialize error");
}

bool TPartAssistClass::Resize(int disk, int index, int sizeMb, int side) {
  constexpr const char* kError = "Partition resize error";
  if (side < 0 || side > 2) {
    LastError = kError;
    LastErrorCode = 0;
    Log.clear();
    return false;
  }
  std::string sidePart;
  if (sizeMb < 0) sidePart = std::string("/reduce-") + kSides[side] + ":" + std::to_string(-int64_t{sizeMb});
  else if (sizeMb > 0) sidePart = "/extend:" + std::to_string(sizeMb);
  else sidePart = std::string("/extend:") + kSides[side];
  return RunChecked({"/hd:" + std::to_string(disk), "/resize:" + std::to_string(index), sidePart,
                     "/align"},
                    "Size", "=>", kError);
}

bool TPartAssistClass::FirstPartitionMarked(int disk) {
  if (!ListDisk(disk)) return false;
  const char number = std::to_string(disk)[0];
  // The partition lines are the six-character names that start with the disk number; free
  // regions among them are not partitions.
  for (const auto& [name, value] : Log) {
    if (name.size() != 6 || name[0] != number || value.find("Unallocated") != std::string::npos)
      continue;
    return name.back() == '*';
  }
  return false;
}

}  // namespace vk
