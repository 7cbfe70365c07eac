/*
 * Finds the all-users desktop and programs folders. For the running system it asks for the special
 * folders; for an offline one it loads that system's SOFTWARE hive, reads the two recorded paths
 * and moves them onto the drive the Windows folder has now. The loaded hive and the enabled
 * privilege are scope objects, so leaving the function by any return tries to undo them, the hive
 * first because it is created last.
 */
#include "app/uSystemShortcuts.h"

#include "app/uFileFunctions.h"
#include "app/uRunFunctions.h"
#include "platform/FileSystem.h"
#include "platform/Privilege.h"
#include "platform/Registry.h"
#include "platform/Strings.h"

namespace vk {

namespace {

// Starts with a backslash because it is appended directly to the name the hive is loaded under;
// that name stands for SOFTWARE itself, so the path does not contain it.
const char kShellFoldersKey[] = "\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// "X:" of "X:\...", "\\server\share" of a UNC path, otherwise empty.
std::string DriveOf(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
  if (path.size() > 2 && path[0] == '\\' && path[1] == '\\') {
    size_t server = path.find('\\', 2);
    if (server == std::string::npos) return {};
    size_t share = path.find('\\', server + 1);
    // Without a backslash after the share, find gives npos and substr returns the whole path, as
    // "\\server\share" needs.
    return path.substr(0, share);
  }
  return {};
}

// A hive file loaded under HKEY_LOCAL_MACHINE for the life of the object. The system's reg.exe
// does the loading: it holds the restore and backup privileges the call needs by itself.
class LoadedHive {
 public:
  static Result<LoadedHive> Load(const std::string& hiveFile) {
    const std::string reg = SystemDir().empty() ? "" : IncludeTrailingDelimiter(SystemDir()) + "reg.exe";
    if (reg.empty() || !platform::FileExists(reg))
      return NotOnThisSystem("Loading an offline registry hive");
    // The key name is that of a fresh temporary file, so that no two loads meet.
    const std::string name = ExtractFileName(TempFileName("vkh", false));
    if (name.empty()) return MakeError("cannot make a name for the offline hive");
    const std::string command = platform::JoinCommandLine({reg, "load", "HKLM\\" + name, hiveFile});
    auto code = RunProcess(command, platform::kShowHide, kInfinite, "");
    if (!code) return code.error();
    // RunProcess succeeds once reg.exe has run, so a refused load shows only in the exit code.
    if (*code != 0)
      return MakeError("reg.exe could not load the hive " + hiveFile + " (exit code " +
                       std::to_string(*code) + ")");
    return LoadedHive(reg, name);
  }
  LoadedHive(LoadedHive&& other) noexcept : reg_(other.reg_), name_(std::move(other.name_)) {
    // The destructor unloads whenever the name is set, so the moved-from object must give it up;
    // otherwise the hive would be unloaded while the new owner still reads it.
    other.name_.clear();
  }
  LoadedHive(const LoadedHive&) = delete;
  LoadedHive& operator=(const LoadedHive&) = delete;
  LoadedHive& operator=(LoadedHive&&) = delete;
  ~LoadedHive() {
    if (!name_.empty())
      IgnoreFailure(RunProcess(platform::JoinCommandLine({reg_, "unload", "HKLM\\" + name_}),
                               platform::kShowHide, kInfinite, ""),
                    "a hive that stays loaded is unloaded when the system restarts");
  }
  const std::string& name() const { return name_; }

 private:
  LoadedHive(std::string reg, std::string name) : reg_(std::move(reg)), name_(std::move(name)) {}
  std::string reg_;
  std::string name_;
};

// Enables a privilege for a scope and removes it again.
class ScopedPrivilege {
 public:
  explicit ScopedPrivilege(std::string name)
      : name_(std::move(name)), on_(platform::AdjustPrivilege(name_, true).ok()) {}
  ~ScopedPrivilege() {
    if (on_)
      IgnoreFailure(platform::AdjustPrivilege(name_, false),
                    "the privilege belongs to this process and ends with it");
  }
  ScopedPrivilege(const ScopedPrivilege&) = delete;
  ScopedPrivilege& operator=(const ScopedPrivilege&) = delete;

 private:
  // Has to stay declared before on_, whose initialiser already passes this name to
  // AdjustPrivilege.
  std::string name_;
  bool on_;
};

}  // namespace

std::string RebaseOnDrive(const std::string& value, const std::string& windowsDir) {
  const std::string trimmed = Trim(value);
  const size_t slash = trimmed.find('\\');
  const std::string drive = DriveOf(windowsDir);
  if (slash == std::string::npos || drive.empty()) return {};
  // Whatever stands before the first backslash goes, so "%SystemDrive%\ProgramData" with
  // "E:\Windows" gives "E:\ProgramData".
  return drive + trimmed.substr(slash);
}

Result<TShellFolders> SystemShortcutFolders(const std::string& windowsDir, bool winPE) {
  ScopedPrivilege restore("SeRestorePrivilege");
  if (!winPE)
    return TShellFolders{SpecialFolder(platform::kCsidlCommonDesktopDirectory),
                         SpecialFolder(platform::kCsidlCommonPrograms)};
  const std::string hiveFile =
      IncludeTrailingDelimiter(windowsDir) + "system32\\config\\SOFTWARE";
  auto hive = LoadedHive::Load(hiveFile);
  if (!hive) return hive.error();
  const std::string key = hive->name() + kShellFoldersKey;
  const auto root = platform::RegRoot::LocalMachine;
  // A value that cannot be read leaves its field empty and the call still succeeds, so callers
  // must expect empty folders.
  auto desktop = platform::RegReadString(root, key, "Common Desktop");
  auto programs = platform::RegReadString(root, key, "Common Programs");
  TShellFolders folders;
  if (desktop) folders.commonDesktop = RebaseOnDrive(*desktop, windowsDir);
  if (programs) folders.commonPrograms = RebaseOnDrive(*programs, windowsDir);
  return folders;
}

}  // namespace vk
