// TAppConfig: the one configuration object of the process. It knows every folder of the program,
// reads the settings file and keeps the hash list, and installs, refreshes and registers the
// program itself. Fields are written at start-up and by the setters below and read everywhere.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/uHashList.h"
#include "app/uSettingsDefaults.h"
#include "platform/Result.h"

namespace vk {

// Where the program runs: the executable, its arguments, the working folder it was started in
// and the system's temporary folder. Tests give folders of their own; the entry code gives the
// process's. Folders end with the delimiter; an empty one means "ask the system".
struct TAppEnvironment {
  TAppEnvironment(std::string exe, std::vector<std::string> arguments, std::string work = {},
                  std::string temp = {})
      : exePath(std::move(exe)),
        args(std::move(arguments)),
        workDir(std::move(work)),
        tempDir(std::move(temp)) {}
  std::string exePath;
  std::vector<std::string> args;
  std::string workDir;
  std::string tempDir;
  static TAppEnvironment OfProcess(std::vector<std::string> args);
};

enum class NoticeIcon { Information, Warning, Question };
enum class AskButtons { OkCancel, YesNo };

// What the configuration object and the program's start ask of the user interface and of the
// parts that come later (the program's message box, the usage statistics). The entry code
// connects the real ones; the command-line program prints to standard error and never confirms a
// question, so nothing that needs the user's consent happens without it.
struct TAppHooks {
  // A message with an empty caption.
  std::function<void(const std::string& text, NoticeIcon icon)> showMessage;
  // A topmost message with a caption.
  std::function<void(const std::string& caption, const std::string& text, NoticeIcon icon)>
      showCaptioned;
  // A topmost question with the second button as default; true for OK or Yes.
  std::function<bool(const std::string& caption, const std::string& text, AskButtons buttons)>
      ask;
  std::function<void(const std::string& file)> revealFile;  // file manager with the file selected
  std::function<void()> exitNow;                             // ends the process at once, code 0
  // The deferred usage report with a wait in milliseconds (the statistics unit).
  std::function<void(uint32_t waitMs)> sendDeferredReport;
  // Removes a file when the system next starts (the running copy cannot delete itself).
  std::function<Status(const std::string& file)> deleteAtRestart;
  static TAppHooks Default();
};

// The names of the WinPE generations as the menus show them, by PEVersion 1..3.
const char* PEVersionName(int version);

// The distribution channel carried in an executable's file name: the letters and digits after
// the first "_d" ("x_dA12b.exe" gives "A12b"), empty when there is none.
std::string ChannelFromFileName(const std::string& fileName);

class TAppConfig {
 public:
  explicit TAppConfig(TAppEnvironment env, TAppSettings settings = LoadAppSettings(),
                      TAppHooks hooks = TAppHooks::Default());
  ~TAppConfig();
  TAppConfig(const TAppConfig&) = delete;
  TAppConfig& operator=(const TAppConfig&) = delete;

  // Fields, in the order the configuration defines them. Folders end with the delimiter.
  std::string ConfigFile;
  std::string HashFile;
  std::string TempDir;
  THashList HashList;
  std::string DataDir;
  std::string AppDataDir;
  std::string BinDir;
  std::string PEDir;
  std::string FileDir;
  std::string PEToolsDir;
  std::string GrubLoaderName;
  std::string ExToolsWim;
  std::string OtherDir;
  std::string CustomDir;
  std::string HomeDir;
  std::string IsoDir;
  std::string BackupDir;
  bool SingleFixedDisk = false;
  bool InstalledEdition = false;
  std::string Branch;
  uint8_t MaxPEVersion = 3;
  uint8_t PEVersion = 3;
  bool BranchMode = false;
  bool VersionChanged = false;
  bool ShortcutsOk = true;
  std::string SoftDir;
  std::string DriverArchive;
  std::string BackupConfigRel;
  bool ComponentsIncomplete = false;
  std::string DesktopShortcut;
  std::string StartMenuShortcut;
  std::string UninstallKey;
  uint8_t DefaultMode = 0;
  std::string Channel;
  bool InstallMode = false;
  bool Silent = false;
  bool CmdPolicyLifted = false;

  const TAppEnvironment& Environment() const { return env_; }
  const TAppSettings& Settings() const { return settings_; }
  std::string ExeDir() const;  // the running executable's folder

  // The user interface's hooks, through which the program's start also shows the failures of
  // the steps below.
  const TAppHooks& Hooks() const { return hooks_; }

  // Folders and installation. These show nothing: their failures carry the text the user is
  // shown, and the program's start decides whether to show it and whether the run ends.
  // Makes `folder` the home folder (unless BranchMode keeps the branch's) and makes the folder
  // when it is missing and its parent is writable. Fails with kErrAlreadyExists and the text
  // texts::kHomeBlockedByFile when a file of the folder's name is in the way; HomeBlockedBy() then
  // names that file. The program cannot work without its folder, so the caller ends the process.
  Status SetHomeDir(const std::string& folder);
  void SetDataDir(const std::string& folder);
  // Finds the home and data folders on the machine's drives (docs/app-config.md). Fails with
  // texts::kNoDiskSpace when no drive can take the home folder, or with SetHomeDir's failure.
  Status LocateHome();
  // The file that stood where SetHomeDir had to make the home folder, when it last failed so.
  const std::string& HomeBlockedBy() const { return homeBlockedBy_; }
  // Installs or refreshes the program in HomeDir (docs/app-config.md). Fails with the text the
  // user is shown: the home folder that cannot be made, or the runtime files that cannot be set
  // up. A copy into the home folder that fails answers kErrProgramNotCopied with the copy's
  // reason, which the user is not shown: the start ends the run on it without a message.
  Status Deploy();
  bool HomeHasProgram() const;
  bool IsUninstall() const;
  Status RegisterUninstallEntry();
  // The two-stage uninstaller; only for the uninstall run (IsUninstall). Stage 1 runs from the
  // installed program and hands over to a copy in the temporary folder; stage 2 runs from that
  // copy with the installed folder as working folder and removes the program. The error says why
  // nothing (more) was done: not the uninstall run, the user said no, a check failed.
  Status RunUninstall();
  Status CreateDesktopShortcut(const std::string& target);
  Status CreateStartMenuShortcut(const std::string& target);
  void CheckShortcuts();
  // Deletes the work folder with everything in it; a folder that is not there is no failure.
  Status ClearTempDir();
  std::string IsoOutputPath() const;

  // Hash list.
  std::string StoredHash(const std::string& file) const { return HashList.StoredHash(file); }
  Status StoreHash(const std::string& file, const std::string& hash) {
    return HashList.StoreHash(file, hash);
  }
  Status RecordHash(const std::string& file) { return HashList.RecordHash(file); }
  bool VerifyFile(const std::string& file) const { return HashList.VerifyFile(file); }
  bool CheckComponents();
  Status SetBranch(const std::string& name);
  Status SetBranchMode(bool on);

  // Settings.
  Status SetPEVersion(uint8_t version);
  Status SetVersionSeen(bool changed);
  bool HideDownloadNotice() const;
  Status HideDownloadNotice(bool hide);

 private:
  Status WriteShortcut(const std::string& link, const std::string& target);
  bool RunIsHomeExecutable() const;
  Status UninstallHandOver(const std::string& tempDir);
  Status UninstallRemove();

  TAppEnvironment env_;
  TAppSettings settings_;
  TAppHooks hooks_;
  std::string homeBlockedBy_;
};

// Writes the shortcut `link` to `target` (working folder: the target's folder), unless the existing
// shortcut already resolves to the target (compared without regard to case).
Status EnsureShortcut(const std::string& link, const std::string& target);

// The code of Deploy's failed copy into the home folder: an application-defined code (bit 29,
// which the system's own codes never set), so that the start can tell it from the failures the
// user is shown.
inline constexpr uint32_t kErrProgramNotCopied = 0x20000001u;

// The name of the program file in its home folder.
inline constexpr const char* kProgramFileName = "Velkaro.exe";

// The fingerprints of the files this build carries in its resources (see docs/app-config.md).
std::vector<std::pair<std::string, std::string>> BuiltInHashes();

}  // namespace vk
