// The program's entry logic: which of the five runs this process is (install finishing, run-once
// report, uninstall, second instance, normal), and each run's steps. The parts that later units
// bring (the installer dialog, the main window, the usage statistics, the program's message box)
// are reached through TStartupHooks, so the decisions can be exercised without them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/uAppConfig.h"
#include "app/uSystemShortcuts.h"
#include "platform/Result.h"
#include "platform/Sync.h"

namespace vk {

inline constexpr const char* kInstanceMutexName = "{8522A4D8-C13E-4BCE-BD3E-D211DA8428BF}";
inline constexpr uint32_t kDefaultRunOnceWaitMs = 10000;
// Window classes of a running instance, in the order they are looked for.
inline constexpr const char* kInstallerWindowClass = "TInstallForm";
inline constexpr const char* kMainWindowClass = "TVKRUSBTool";

enum class RunKind { InstallFinishing, RunOnce, Uninstall, SecondInstance, Normal };

// The run chosen by the arguments and by whether another instance holds the instance lock. The
// lock is only consulted for the last two choices; the uninstall run ignores it.
RunKind DecideRun(const std::vector<std::string>& args, bool otherInstanceRunning);

// The wait of the run-once report: the value of "runonce" as a decimal number of milliseconds,
// 10000 when it is missing or not a number.
uint32_t RunOnceWaitMs(const std::vector<std::string>& args);

// The Windows folder the install-finishing run works on: inside WinPE the second argument when
// there are exactly two arguments (else none), outside WinPE the running Windows folder.
std::string InstallFinishingTarget(const std::vector<std::string>& args, bool winPE,
                                   const std::string& windowsDir);

// Facts of the system the entry code decides on. Tests set their own; OfSystem reads them.
struct TStartupFacts {
  bool winPE = false;
  std::string windowsDir;
  // Where a Windows installation keeps its all-users desktop and programs folders.
  std::function<Result<TShellFolders>(const std::string& windowsDir, bool winPE)> shellFolders;
  // Finds the home and data folders on the machine's drives (TAppConfig::LocateHome). Tests
  // give a home folder of their own here, because the real search walks every drive of the
  // machine and may make a folder on the roomiest one.
  std::function<Status(TAppConfig& config)> locateHome;
  std::string mutexName = kInstanceMutexName;
  static TStartupFacts OfSystem();
};

// The parts of the program that later units provide. A hook left empty means that part is not
// there: no message is shown, the installer counts as cancelled, no window is run, no report is
// sent, no logon task is made.
struct TStartupHooks {
  // A message with an empty caption and the information icon, without owner window.
  std::function<void(const std::string& text)> showMessage;
  // The installer dialog, shown modally with the proposed folder; the edited, trimmed path on OK.
  std::function<std::optional<std::string>(const std::string& proposed)> showInstaller;
  // Lets the application's window appear on the task bar.
  std::function<void()> showOnTaskbar;
  // Creates the main window and runs the message loop until it closes.
  std::function<void()> runMainWindow;
  // The deferred usage report with a wait in milliseconds.
  std::function<void(uint32_t waitMs)> sendRunOnceReport;
  // The scheduled logon task that starts the program with "/runonce".
  std::function<Status()> createLogonTask;
  // Starts the program and ends this process (RunAndExit); returns only when the start failed.
  std::function<Status(const std::string& program, const std::string& parameters)> startAndExit;
};

class TStartup {
 public:
  TStartup(TAppConfig& config, TStartupFacts facts, TStartupHooks hooks);

  // Runs the one run of this process; the exit code, 0 on every path.
  int Run();
  // The run Run() chose.
  RunKind kind() const { return kind_; }

  // Writes the program's shortcut into the all-users folders of the system in `windowsDir`;
  // true when the shortcuts were handled.
  bool InstallShortcutsForSystem(const std::string& windowsDir);

  // Whether this process holds the instance lock right now.
  bool HoldsInstanceLock() const { return lock_ != nullptr; }

 private:
  void RunInstallFinishing();
  void RunSecondInstance();
  void RunNormal(bool uninstall);
  std::string ProposedInstallFolder() const;
  void Message(const std::string& text) const;
  Status LocateHome();
  // A file stands where the home folder must be made (kErrAlreadyExists from SetHomeDir or
  // LocateHome): unless silent the user is told with the configuration's warning box, the file is
  // shown in the file manager, and the process ends at once through the configuration's exit
  // hook. The caller ends the run when that hook returns (as the tests' hook does).
  void EndForBlockedHome(const Error& error) const;

  TAppConfig& config_;
  TStartupFacts facts_;
  TStartupHooks hooks_;
  RunKind kind_ = RunKind::Normal;
  std::unique_ptr<platform::InstanceLock> lock_;
};

}  // namespace vk
