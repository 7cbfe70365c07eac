#include "startup/uStartup.h"

#include "app/uAppTexts.h"
#include "app/uEnvFunctions.h"
#include "app/uFileFunctions.h"
#include "app/uRunFunctions.h"
#include "app/uSwitches.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "platform/Window.h"

namespace vk {

namespace {

// Shared reasons for steps of the start that may fail without harm.
constexpr const char* kShortcutsRepaired =
    "the main window's menu checks the shortcuts and offers to make them again";
constexpr const char* kEntryRegisteredAgain =
    "the uninstall entry is written again at every start of the main window";

// Whether the folder can be made: it is made with its missing parents, and everything that was
// made is removed again at once, so that probing leaves no empty folders behind.
bool FolderCanBeMade(const std::string& folder) {
  std::vector<std::string> missing;
  std::string current = ExcludeTrailingDelimiter(folder);
  while (!current.empty() && !platform::DirExists(current)) {
    missing.push_back(current);
    std::string parent = ExcludeTrailingDelimiter(ExtractFileDir(current));
    if (parent == current) break;
    current = parent;
  }
  if (!platform::CreateDirs(folder)) return false;
  for (const std::string& made : missing)  // leaf first
    IgnoreFailure(platform::RemoveEmptyDir(made), "an empty folder left by the probe is harmless");
  return true;
}

}  // namespace

RunKind DecideRun(const std::vector<std::string>& args, bool otherInstanceRunning) {
  std::string value;
  if (FindSwitchValue(args, "inst", value)) return RunKind::InstallFinishing;
  // Only the exact switch starts the run-once report; "/runonce:2500" does not.
  if (FindSwitch(args, "runonce")) return RunKind::RunOnce;
  const bool uninstall = args.size() == 1 && FindSwitch(args, "uninst");
  if (uninstall) return RunKind::Uninstall;
  return otherInstanceRunning ? RunKind::SecondInstance : RunKind::Normal;
}

uint32_t RunOnceWaitMs(const std::vector<std::string>& args) {
  std::string value;
  if (!FindSwitchValue(args, "runonce", value)) return kDefaultRunOnceWaitMs;
  std::optional<int64_t> number = ParseInt(value);
  if (!number || *number < 0 || *number > int64_t{UINT32_MAX}) return kDefaultRunOnceWaitMs;
  return static_cast<uint32_t>(*number);
}

std::string InstallFinishingTarget(const std::vector<std::string>& args, bool winPE,
                                   const std::string& windowsDir) {
  if (!winPE) return windowsDir;
  return args.size() == 2 ? args[1] : std::string();
}

TStartupFacts TStartupFacts::OfSystem() {
  TStartupFacts facts;
  facts.winPE = IsWinPE();
  facts.windowsDir = WindowsDir();
  facts.shellFolders = SystemShortcutFolders;
  facts.locateHome = [](TAppConfig& config) { return config.LocateHome(); };
  return facts;
}

TStartup::TStartup(TAppConfig& config, TStartupFacts facts, TStartupHooks hooks)
    : config_(config), facts_(std::move(facts)), hooks_(std::move(hooks)) {}

Status TStartup::LocateHome() {
  return facts_.locateHome ? facts_.locateHome(config_) : config_.LocateHome();
}

void TStartup::Message(const std::string& text) const {
  if (hooks_.showMessage) hooks_.showMessage(text);
}

void TStartup::EndForBlockedHome(const Error& error) const {
  const TAppHooks& hooks = config_.Hooks();
  if (!config_.Silent && hooks.showMessage) hooks.showMessage(error.text, NoticeIcon::Warning);
  if (hooks.revealFile) hooks.revealFile(config_.HomeBlockedBy());
  if (hooks.exitNow) hooks.exitNow();
}

int TStartup::Run() {
  const std::vector<std::string>& args = config_.Environment().args;
  kind_ = DecideRun(args, false);
  std::string instValue;
  config_.InstallMode = FindSwitchValue(args, "inst", instValue);
  if (kind_ == RunKind::InstallFinishing) {
    RunInstallFinishing();
    return 0;
  }
  if (kind_ == RunKind::RunOnce) {
    if (hooks_.sendRunOnceReport) hooks_.sendRunOnceReport(RunOnceWaitMs(args));
    return 0;
  }
  // The lock lives until the run ends; a lock that cannot be made at all does not stop the run.
  auto lock = platform::InstanceLock::Acquire(facts_.mutexName);
  const bool otherRunning = lock.ok() && (*lock)->alreadyExisted();
  if (lock.ok()) lock_ = std::move(*lock);
  kind_ = DecideRun(args, otherRunning);
  if (kind_ == RunKind::SecondInstance) {
    RunSecondInstance();
  } else {
    RunNormal(kind_ == RunKind::Uninstall);
  }
  lock_.reset();
  return 0;
}

void TStartup::RunInstallFinishing() {
  const std::vector<std::string>& args = config_.Environment().args;
  const std::string target = InstallFinishingTarget(args, facts_.winPE, facts_.windowsDir);
  if (target.empty() || !platform::DirExists(target)) return;
  if (!InstallShortcutsForSystem(target) || facts_.winPE) return;
  if (FindSwitch(args, "nostatus")) {
    IgnoreFailure(config_.RegisterUninstallEntry(), kEntryRegisteredAgain);
  } else if (hooks_.createLogonTask) {
    IgnoreFailure(hooks_.createLogonTask(),
                  "the logon task only sends the usage report; the program works without it");
  }
}

bool TStartup::InstallShortcutsForSystem(const std::string& windowsDir) {
  if (!platform::DirExists(windowsDir) || !facts_.shellFolders) return false;
  auto folders = facts_.shellFolders(windowsDir, facts_.winPE);
  if (!folders) return false;
  std::vector<std::string> existing;
  for (const std::string& f : {folders->commonDesktop, folders->commonPrograms})
    if (!f.empty() && platform::DirExists(f)) existing.push_back(f);
  if (existing.empty()) return false;
  // Inside WinPE the program first copies itself to its home folder on the target disks. This run
  // tells the user nothing of a home it cannot find or fill, only of a file in the home's way.
  if (facts_.winPE) {
    if (Status located = LocateHome(); !located) {
      if (located.error().code == kErrAlreadyExists) EndForBlockedHome(located.error());
      return false;
    }
    if (Status deployed = config_.Deploy(); !deployed) return false;
  }
  const std::string program = config_.HomeDir + kProgramFileName;
  const std::string linkName = std::string(texts::kProductName) + ".lnk";
  for (const std::string& folder : existing)
    IgnoreFailure(EnsureShortcut(IncludeTrailingDelimiter(folder) + linkName, program),
                  kShortcutsRepaired);
  return true;
}

void TStartup::RunSecondInstance() {
  // A second start while the first shows its installer restores the installer, not the window.
  for (const char* className : {kInstallerWindowClass, kMainWindowClass}) {
    platform::WindowHandle window = platform::FindWindowByClass(className);
    if (!window) continue;
    IgnoreFailure(platform::RestoreWindow(window),
                  "a window that stays minimised is still brought to the front");
    BringWindowToFront(window);
    return;
  }
}

std::string TStartup::ProposedInstallFolder() const {
  std::string target = config_.HomeDir;
  std::string dir;
  if (!FindSwitchValue(config_.Environment().args, "dir", dir) || dir.empty()) return target;
  if (platform::DirExists(dir)) {
    if (IsDirWritable(dir)) target = IncludeTrailingDelimiter(dir);
  } else if (FolderCanBeMade(dir)) {
    target = IncludeTrailingDelimiter(dir);
  }
  return target;
}

void TStartup::RunNormal(bool uninstall) {
  const std::string& exe = config_.Environment().exePath;
  // 1-2. Silent flag and the home folder.
  config_.Silent = FindSwitch(config_.Environment().args, "silent");
  if (Status located = LocateHome(); !located) {
    if (located.error().code == kErrAlreadyExists) {
      EndForBlockedHome(located.error());
    } else if (!config_.Silent) {
      Message(located.error().text);
    }
    return;
  }
  // 3. The installed edition away from its home: this run installs it there.
  if (config_.InstalledEdition && !uninstall && !SameFolder(config_.HomeDir, config_.ExeDir())) {
    std::string target = ProposedInstallFolder();
    if (!config_.Silent) {
      if (hooks_.showOnTaskbar) hooks_.showOnTaskbar();
      std::optional<std::string> chosen;
      if (hooks_.showInstaller) chosen = hooks_.showInstaller(target);
      if (!chosen) return;
      target = *chosen;
    }
    if (Status home = config_.SetHomeDir(IncludeTrailingDelimiter(target)); !home) {
      EndForBlockedHome(home.error());
      return;
    }
  }
  // 4. Install or refresh. A copy into the home folder that failed has never been shown to the
  // user; the run ends on it without a word.
  if (Status deployed = config_.Deploy(); !deployed) {
    if (!config_.Silent && deployed.error().code != kErrProgramNotCopied)
      Message(deployed.error().text);
    return;
  }
  // 5. Just copied to the home folder: hand over to the home copy.
  const std::string homeProgram = config_.HomeDir + kProgramFileName;
  if (!uninstall && !EqualsNoCase(exe, homeProgram)) {
    // The home copy must not take this process for a running instance.
    lock_.reset();
    IgnoreFailure(config_.CreateStartMenuShortcut(homeProgram), kShortcutsRepaired);
    IgnoreFailure(config_.CreateDesktopShortcut(homeProgram), kShortcutsRepaired);
    // The hand-over returns only when the home copy could not be started; without the message
    // the user would be left with no window and no word of why.
    if (!config_.Silent && hooks_.startAndExit) {
      if (Status started = hooks_.startAndExit(homeProgram, platform::QuoteArgument(exe));
          !started)
        Message(started.error().text);
    }
    return;
  }
  // 6. A program on a network path cannot work with the local disks it is made for.
  const std::string root = platform::DriveRootOf(exe);
  if (root.empty() || platform::GetDriveKind(root) == platform::kDriveNoRootDir) {
    Message(texts::kRunFromLocalDisk);
    return;
  }
  // 7. The uninstall run.
  if (uninstall) {
    // The user who said no needs no word; any other failure leaves the program installed, which
    // the user who asked for the uninstall must learn.
    if (Status removed = config_.RunUninstall(); !removed && removed.error().code != kErrCancelled)
      Message(removed.error().text);
    return;
  }
  // 8. The main window.
  IgnoreFailure(config_.RegisterUninstallEntry(), kEntryRegisteredAgain);
  if (hooks_.showOnTaskbar) hooks_.showOnTaskbar();
  if (hooks_.runMainWindow) hooks_.runMainWindow();
  lock_.reset();
}

}  // namespace vk
