// The entry logic: the run decision, the switch values, and each run's observable effects with
// the later units (installer dialog, main window, statistics, message box) recorded by hooks.
#include <gtest/gtest.h>

#include "app/uAppConfig.h"
#include "app/uAppTexts.h"
#include "app/uFileFunctions.h"
#include "app/uIniAccess.h"
#include "startup/uStartup.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/Sync.h"
#include "support/PeImage.h"
#include "support/TestSupport.h"

namespace vk {

namespace {

const char D = platform::PathDelim();

// What the hooks saw.
struct Record {
  std::vector<std::string> messages;
  std::vector<std::string> warnings;  // the configuration's warning boxes
  std::vector<std::string> revealed;  // files shown in the file manager
  int exits = 0;                      // calls of the exit hook
  std::vector<std::string> installerProposals;
  std::vector<uint32_t> reports;
  std::vector<std::pair<std::string, std::string>> starts;
  int taskbar = 0, mainWindows = 0, logonTasks = 0;
  bool lockHeldInMainWindow = false, lockHeldAtStart = true;
  std::vector<std::string> questions;
};

// A sandbox with a program file, a configuration for it and a TStartup with recording hooks.
struct Fixture {
  platform::TempFolder root = test::MakeTempFolder();
  Record rec;
  std::optional<std::string> installerAnswer;  // nullopt: the user cancels
  std::string homeForLocator;                  // where the "drive search" finds the home
  bool locatorFinds = true;
  bool confirm = false;                        // the answer to every question
  std::string tempDir;                         // the temporary folder; "" for the system's
  Status startAnswer = Status::Ok();           // what starting the home copy answers
  TStartup* startup = nullptr;

  static std::string TestKey() {
    return "SOFTWARE\\VelkaroTest\\Startup" + std::to_string(platform::CurrentProcessId());
  }
  // Runs that register the program wrote this test's own key (Windows); it goes with the test.
  ~Fixture() { (void)platform::RegRemoveTree(platform::RegRoot::LocalMachine, TestKey()); }

  std::string Dir(const std::string& rel) {
    std::string dir = root / rel + D;
    EXPECT_TRUE(platform::CreateDirs(dir).ok());
    return dir;
  }
  std::string Program(const std::string& dir, const std::string& name, bool installed) {
    test::WriteFileOrFail(dir + name, test::PeImageWithVersion(2, 0, 0, 0));
    if (installed) {
      EXPECT_TRUE(WriteIniValue(dir + "Data" + D + "Config", "Config", "General",
                                IniValue::Boolean(true)).ok());
    }
    return dir + name;
  }
  std::unique_ptr<TAppConfig> Config(const std::string& exe, std::vector<std::string> args) {
    TAppHooks h;
    h.showMessage = [this](const std::string& text, NoticeIcon icon) {
      (icon == NoticeIcon::Warning ? rec.warnings : rec.messages).push_back(text);
    };
    h.ask = [this](const std::string&, const std::string& text, AskButtons) {
      rec.questions.push_back(text);
      return confirm;
    };
    h.revealFile = [this](const std::string& file) { rec.revealed.push_back(file); };
    h.exitNow = [this] { ++rec.exits; };
    auto config = std::make_unique<TAppConfig>(
        TAppEnvironment{exe, std::move(args), {}, tempDir}, TAppSettings{}, h);
    // Never the real uninstall entry or the real all-users folders from these tests.
    config->UninstallKey = TestKey();
    config->DesktopShortcut = Dir("desktop") + "app.lnk";
    config->StartMenuShortcut = Dir("programs") + "app.lnk";
    return config;
  }
  TStartupFacts Facts(bool winPE = false) {
    TStartupFacts f;
    f.winPE = winPE;
    f.windowsDir = Dir("Windows");
    f.shellFolders = [this](const std::string&, bool) -> Result<TShellFolders> {
      return TShellFolders{root / "desktop", root / "programs"};
    };
    // The drive search stands in for the machine's drives: it finds none (with the real search's
    // text), or it takes the test's folder through the real SetHomeDir.
    f.locateHome = [this](TAppConfig& config) -> Status {
      if (!locatorFinds) return MakeError(texts::kNoDiskSpace);
      if (!homeForLocator.empty()) return config.SetHomeDir(homeForLocator);
      return Status::Ok();
    };
    // A lock name of this process only: tests running side by side must not meet.
    f.mutexName = "VelkaroTest-" + std::to_string(platform::CurrentProcessId());
    return f;
  }
  TStartupHooks Hooks() {
    TStartupHooks h;
    h.showMessage = [this](const std::string& text) { rec.messages.push_back(text); };
    h.showInstaller = [this](const std::string& proposed) {
      rec.installerProposals.push_back(proposed);
      return installerAnswer;
    };
    h.showOnTaskbar = [this] { ++rec.taskbar; };
    h.runMainWindow = [this] {
      ++rec.mainWindows;
      rec.lockHeldInMainWindow = startup->HoldsInstanceLock();
    };
    h.sendRunOnceReport = [this](uint32_t ms) { rec.reports.push_back(ms); };
    h.createLogonTask = [this] {
      ++rec.logonTasks;
      return Status::Ok();
    };
    h.startAndExit = [this](const std::string& program, const std::string& params) {
      rec.starts.emplace_back(program, params);
      rec.lockHeldAtStart = startup->HoldsInstanceLock();
      return startAnswer;
    };
    return h;
  }
  RunKind Run(TAppConfig& config, TStartupFacts facts) {
    TStartup s(config, std::move(facts), Hooks());
    startup = &s;
    EXPECT_EQ(s.Run(), 0);
    startup = nullptr;
    return s.kind();
  }
};

}  // namespace

TEST(Startup, RunDecisionTable) {
  struct Case {
    std::vector<std::string> args;
    bool otherRunning;
    RunKind expected;
  };
  const Case cases[] = {
      {{}, false, RunKind::Normal},
      {{}, true, RunKind::SecondInstance},
      {{"/inst"}, true, RunKind::InstallFinishing},
      {{"/inst:D,E"}, false, RunKind::InstallFinishing},
      {{"/installer"}, false, RunKind::InstallFinishing},  // a prefix match with a value
      {{"/inst", "/runonce"}, false, RunKind::InstallFinishing},
      {{"/runonce"}, true, RunKind::RunOnce},
      {{"-RUNONCE", "2500"}, false, RunKind::RunOnce},
      {{"/runonce:2500"}, false, RunKind::Normal},
      {{"/runonce2500"}, true, RunKind::SecondInstance},
      {{"/uninst"}, false, RunKind::Uninstall},
      {{"/uninst"}, true, RunKind::Uninstall},  // the uninstaller runs beside an instance
      {{"/uninst", "/silent"}, false, RunKind::Normal},
      {{"/uninst", "/silent"}, true, RunKind::SecondInstance},
      {{"uninst"}, false, RunKind::Normal},
      {{"/silent", "/dir", "x"}, false, RunKind::Normal},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    EXPECT_EQ(DecideRun(c.args, c.otherRunning), c.expected) << shown << c.otherRunning;
  }
}

TEST(Startup, RunOnceWaitTable) {
  const std::pair<std::vector<std::string>, uint32_t> cases[] = {
      {{"/runonce"}, 10000},           {{"/runonce", "2500"}, 2500},
      {{"/runonce", "abc"}, 10000},    {{"/runonce", "12abc"}, 10000},
      {{"/runonce", "/silent"}, 10000}, {{"/runonce", "0"}, 0},
      {{"/runonce", "99999999999"}, 10000},
  };
  for (const auto& [args, wait] : cases)
    EXPECT_EQ(RunOnceWaitMs(args), wait) << (args.size() > 1 ? args[1] : "");
}

TEST(Startup, InstallFinishingTargetTable) {
  struct Case {
    std::vector<std::string> args;
    bool winPE;
    std::string expected;
  };
  const Case cases[] = {
      {{"/inst"}, false, "C:\\Windows\\"},
      {{"/inst", "E:\\Windows"}, false, "C:\\Windows\\"},
      {{"/inst"}, true, ""},  // WinPE with one argument: nothing to work on
      {{"/inst", "E:\\Windows"}, true, "E:\\Windows"},
      {{"/inst:D,E", "E:\\Windows"}, true, "E:\\Windows"},
      {{"/inst", "E:\\Windows", "/nostatus"}, true, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(InstallFinishingTarget(c.args, c.winPE, "C:\\Windows\\"), c.expected)
        << c.args.size() << " " << c.winPE;
}

// The path logic of the WinPE branch; loading a real hive needs Windows itself (Wine cannot), so
// this is tested on its own.
TEST(Startup, OfflineShellFoldersMoveOntoTheTargetDrive) {
  struct Case {
    const char* value;
    const char* windowsDir;
    const char* expected;
  };
  const Case cases[] = {
      {"C:\\Users\\Public\\Desktop", "E:\\Windows", "E:\\Users\\Public\\Desktop"},
      {"  C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs \t", "D:\\WINDOWS\\",
       "D:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"},
      {"C:\\Documents and Settings\\All Users\\桌面", "F:\\Windows",
       "F:\\Documents and Settings\\All Users\\桌面"},
      {"C:\\Users\\Public\\Desktop", "\\\\pc\\share\\Windows", "\\\\pc\\share\\Users\\Public\\Desktop"},
      {"NoDelimiter", "E:\\Windows", ""},
      {"C:\\Users", "Windows", ""},
      {"", "E:\\Windows", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RebaseOnDrive(c.value, c.windowsDir), c.expected) << c.value << " | " << c.windowsDir;
}

TEST(Startup, RunOnceRunSendsTheReportWithItsWait) {
  const std::pair<std::vector<std::string>, uint32_t> cases[] = {
      {{"/runonce"}, 10000}, {{"/runonce", "2500"}, 2500}, {{"/runonce", "x"}, 10000}};
  for (const auto& [args, wait] : cases) {
    Fixture f;
    auto config = f.Config(f.Program(f.Dir("prog"), "Velkaro.exe", false), args);
    EXPECT_EQ(f.Run(*config, f.Facts()), RunKind::RunOnce);
    EXPECT_EQ(f.rec.reports, std::vector<uint32_t>{wait});
    EXPECT_EQ(f.rec.mainWindows, 0);
    EXPECT_FALSE(config->InstallMode);
  }
}

TEST(Startup, SecondInstanceDoesNothingElse) {
  Fixture f;
  std::string dir = f.Dir("prog");
  auto config = f.Config(f.Program(dir, "Velkaro.exe", false), {});
  TStartupFacts facts = f.Facts();
  auto first = platform::InstanceLock::Acquire(facts.mutexName);
  ASSERT_TRUE(first.ok()) << first.error().text;
  f.homeForLocator = f.Dir("elsewhere");
  EXPECT_EQ(f.Run(*config, facts), RunKind::SecondInstance);
  EXPECT_EQ(config->HomeDir, dir);  // the home was never searched
  EXPECT_EQ(f.rec.mainWindows + f.rec.taskbar, 0);
  EXPECT_TRUE(f.rec.messages.empty());
}

TEST(Startup, NormalRunOfTheHomeCopyShowsTheMainWindowUnderTheLock) {
  Fixture f;
  std::string home = f.Dir("home");
  std::string exe = f.Program(home, "Velkaro.exe", true);
  auto config = f.Config(exe, {});
  f.homeForLocator = home;
  TStartupFacts facts = f.Facts();
  std::string lockName = facts.mutexName;
  EXPECT_EQ(f.Run(*config, facts), RunKind::Normal);
  EXPECT_EQ(f.rec.mainWindows, 1);
  EXPECT_TRUE(f.rec.lockHeldInMainWindow);
  EXPECT_GE(f.rec.taskbar, 1);
  EXPECT_TRUE(f.rec.installerProposals.empty());  // the home copy never installs itself
  EXPECT_TRUE(f.rec.starts.empty());
  EXPECT_TRUE(config->VerifyFile(exe));  // Deploy recorded the program
  // The lock is released when the run ends.
  auto after = platform::InstanceLock::Acquire(lockName);
  ASSERT_TRUE(after.ok());
  EXPECT_FALSE((*after)->alreadyExisted());
}

TEST(Startup, NoHomeFolderEndsWithTheMessageUnlessSilent) {
  for (bool silent : {false, true}) {
    Fixture f;
    auto config = f.Config(f.Program(f.Dir("prog"), "Velkaro.exe", false),
                           silent ? std::vector<std::string>{"/silent"} : std::vector<std::string>{});
    f.locatorFinds = false;
    EXPECT_EQ(f.Run(*config, f.Facts()), RunKind::Normal);
    EXPECT_EQ(config->Silent, silent);
    EXPECT_EQ(f.rec.messages, silent ? std::vector<std::string>{}
                                     : std::vector<std::string>{texts::kNoDiskSpace});
    EXPECT_EQ(f.rec.mainWindows, 0);
  }
}

// A file where the home folder must be made, found by the drive search or chosen in the
// installer: the warning (unless silent), the file in the file manager, the exit hook, and
// nothing after it.
TEST(Startup, AFileInTheWayOfTheHomeFolderIsShownAndEndsTheProcess) {
  const struct {
    const char* name;
    bool silent;
    bool chosenInInstaller;
  } cases[] = {
      {"found by the search", false, false},
      {"found by the search, silent", true, false},
      {"chosen in the installer", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    const std::string blocked = f.root / "blocked";
    test::WriteFileOrFail(blocked, "a file, not a folder");
    std::string exe = f.Program(f.Dir("download"), "Velkaro.exe", c.chosenInInstaller);
    auto config = f.Config(exe, c.silent ? std::vector<std::string>{"/silent"}
                                          : std::vector<std::string>{});
    f.homeForLocator = c.chosenInInstaller ? f.Dir("found") : blocked + D;
    f.installerAnswer = blocked;
    EXPECT_EQ(f.Run(*config, f.Facts()), RunKind::Normal);
    EXPECT_EQ(f.rec.warnings, c.silent ? std::vector<std::string>{}
                                       : std::vector<std::string>{texts::kHomeBlockedByFile});
    EXPECT_EQ(f.rec.revealed, std::vector<std::string>{blocked});
    EXPECT_EQ(f.rec.exits, 1);
    EXPECT_TRUE(f.rec.messages.empty());
    EXPECT_TRUE(f.rec.starts.empty());
    EXPECT_EQ(f.rec.mainWindows, 0);
    EXPECT_TRUE(platform::FileExists(blocked));
  }
}

// An installation that fails is told with Deploy's text unless the run is silent; a copy into the
// home folder that fails ends the run without a word.
TEST(Startup, AFailedInstallIsToldUnlessSilentOrItsCopyFailed) {
  const struct {
    const char* name;
    bool silent;
    bool copyFails;  // else the home folder cannot be made
  } cases[] = {
      {"home folder unusable", false, false},
      {"home folder unusable, silent", true, false},
      {"copy fails", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    std::string exe = f.Program(f.Dir("download"), "Velkaro.exe", true);
    auto config = f.Config(exe, c.silent ? std::vector<std::string>{"/silent"}
                                          : std::vector<std::string>{});
    std::string home = f.Dir("found");
    if (c.copyFails) {
      ASSERT_TRUE(platform::CreateDirs(home + "Velkaro.exe").ok());
    } else {
      // The home folder lies below a file; the search names it all the same.
      test::WriteFileOrFail(f.root / "file", "a file, not a folder");
      home = (f.root / "file") + D + "home" + D;
    }
    f.homeForLocator = home;
    f.installerAnswer = home;
    EXPECT_EQ(f.Run(*config, f.Facts()), RunKind::Normal);
    EXPECT_EQ(f.rec.messages,
              c.silent || c.copyFails
                  ? std::vector<std::string>{}
                  : std::vector<std::string>{home + texts::kFolderUnusableSuffix});
    EXPECT_TRUE(f.rec.warnings.empty());
    EXPECT_TRUE(f.rec.starts.empty());
    EXPECT_EQ(f.rec.exits, 0);
    EXPECT_EQ(f.rec.mainWindows, 0);
  }
}

TEST(Startup, InstallationGoesWhereTheInstallerSaysAndHandsOver) {
  Fixture f;
  std::string exe = f.Program(f.Dir("download"), "x_dA7.exe", true);
  auto config = f.Config(exe, {});
  f.homeForLocator = f.Dir("found");
  std::string chosen = f.root / "chosen";
  f.installerAnswer = chosen;
  EXPECT_EQ(f.Run(*config, f.Facts()), RunKind::Normal);
  EXPECT_EQ(f.rec.installerProposals, std::vector<std::string>{f.homeForLocator});
  EXPECT_GE(f.rec.taskbar, 1);
  EXPECT_EQ(config->HomeDir, chosen + D);
  EXPECT_EQ(FileVersionOf(chosen + D + "Velkaro.exe"), "2.0.0.0");
  ASSERT_EQ(f.rec.starts.size(), 1u);
  EXPECT_EQ(f.rec.starts[0].first, chosen + D + "Velkaro.exe");
  EXPECT_EQ(platform::SplitCommandLine(f.rec.starts[0].second), std::vector<std::string>{exe});
  EXPECT_FALSE(f.rec.lockHeldAtStart);  // the home copy must not meet this run's lock
  EXPECT_EQ(f.rec.mainWindows, 0);
  EXPECT_FALSE(platform::FileExists(f.homeForLocator + "Velkaro.exe"));
}

TEST(Startup, AHomeCopyThatCannotBeStartedIsReported) {
  Fixture f;
  std::string exe = f.Program(f.Dir("download"), "Velkaro.exe", true);
  auto config = f.Config(exe, {});
  f.homeForLocator = f.Dir("found");
  f.installerAnswer = f.homeForLocator;
  f.startAnswer = MakeError(kErrAccessDenied, "cannot start the home copy: access denied");
  EXPECT_EQ(f.Run(*config, f.Facts()), RunKind::Normal);
  EXPECT_EQ(FileVersionOf(f.homeForLocator + "Velkaro.exe"), "2.0.0.0");
  ASSERT_EQ(f.rec.starts.size(), 1u);
  EXPECT_EQ(f.rec.messages,
            std::vector<std::string>{"cannot start the home copy: access denied"});
  EXPECT_EQ(f.rec.mainWindows, 0);
}

TEST(Startup, CancelledInstallerChangesNothing) {
  Fixture f;
  std::string exe = f.Program(f.Dir("download"), "Velkaro.exe", true);
  auto config = f.Config(exe, {});
  f.homeForLocator = f.Dir("found");
  EXPECT_EQ(f.Run(*config, f.Facts()), RunKind::Normal);
  EXPECT_EQ(f.rec.installerProposals.size(), 1u);
  EXPECT_FALSE(platform::FileExists(f.homeForLocator + "Velkaro.exe"));
  EXPECT_TRUE(f.rec.starts.empty());
  EXPECT_EQ(f.rec.mainWindows, 0);
}

TEST(Startup, SilentInstallationNeitherAsksNorStartsTheCopy) {
  Fixture f;
  std::string exe = f.Program(f.Dir("download"), "Velkaro.exe", true);
  auto config = f.Config(exe, {"/silent"});
  f.homeForLocator = f.Dir("found");
  EXPECT_EQ(f.Run(*config, f.Facts()), RunKind::Normal);
  EXPECT_TRUE(f.rec.installerProposals.empty());
  EXPECT_EQ(FileVersionOf(f.homeForLocator + "Velkaro.exe"), "2.0.0.0");
  EXPECT_TRUE(f.rec.starts.empty());
  EXPECT_TRUE(f.rec.messages.empty());
}

TEST(Startup, DirSwitchProposesAUsableFolder) {
  struct Case {
    const char* dirArg;  // relative to the sandbox; "" leaves the switch out
    bool makeDir, makeFile;
    bool proposed;       // the installer is offered the folder of the switch
  };
  const Case cases[] = {
      {"given", true, false, true},        // exists and is writable
      {"new/deeper", false, false, true},  // can be made; made and removed again
      {"blocked/sub", false, true, false}, // a file is in the way: the found home stays
      {"", false, false, false},
  };
  for (const Case& c : cases) {
    Fixture f;
    std::string exe = f.Program(f.Dir("download"), "Velkaro.exe", true);
    std::string dir = *c.dirArg ? f.root / c.dirArg : "";
    if (c.makeDir) f.Dir(c.dirArg);
    if (c.makeFile) test::WriteFileOrFail(f.root / "blocked", "file");
    std::vector<std::string> args;
    // The appended form: a Linux path begins with '/', which would read as a switch on its own.
    if (*c.dirArg) args = {"/dir:" + dir};
    auto config = f.Config(exe, args);
    f.homeForLocator = f.Dir("found");
    EXPECT_EQ(f.Run(*config, f.Facts()), RunKind::Normal);
    ASSERT_EQ(f.rec.installerProposals.size(), 1u) << c.dirArg;
    EXPECT_EQ(f.rec.installerProposals[0], c.proposed ? dir + D : f.homeForLocator) << c.dirArg;
    if (!c.makeDir && c.proposed) {
      EXPECT_FALSE(platform::PathExists(dir)) << "the probe must not leave the folder behind";
      EXPECT_FALSE(platform::PathExists(f.root / "new")) << "nor the parents it made";
    }
  }
}

TEST(Startup, UninstallRunReachesTheUninstallerEvenBesideAnInstance) {
  Fixture f;
  std::string home = f.Dir("home");
  auto config = f.Config(f.Program(home, "Velkaro.exe", true), {"/uninst"});
  f.homeForLocator = home;
  TStartupFacts facts = f.Facts();
  auto first = platform::InstanceLock::Acquire(facts.mutexName);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(f.Run(*config, facts), RunKind::Uninstall);
  // Stage 1 of the uninstaller asked; the recorded answer was no.
  EXPECT_EQ(f.rec.questions,
            std::vector<std::string>{"你确定要卸载 维卡罗装机维护工具套装 吗？"});
  EXPECT_EQ(f.rec.mainWindows, 0);
  EXPECT_TRUE(platform::FileExists(home + "Velkaro.exe"));
}

TEST(Startup, AConfirmedUninstallThatCannotHandOverIsReported) {
  Fixture f;
  std::string home = f.Dir("home");
  // The temporary folder lies below a file, so the copy of the program cannot be made there.
  test::WriteFileOrFail(f.root / "blocked", "file");
  f.tempDir = f.root / (std::string("blocked") + D + "temp");
  f.confirm = true;
  auto config = f.Config(f.Program(home, "Velkaro.exe", true), {"/uninst"});
  f.homeForLocator = home;
  EXPECT_EQ(f.Run(*config, f.Facts()), RunKind::Uninstall);
  EXPECT_EQ(f.rec.questions.size(), 1u);
  ASSERT_EQ(f.rec.messages.size(), 1u);
  EXPECT_NE(f.rec.messages[0].find(f.tempDir), std::string::npos) << f.rec.messages[0];
  EXPECT_TRUE(platform::FileExists(home + "Velkaro.exe"));
  EXPECT_EQ(f.rec.mainWindows, 0);
}

TEST(Startup, InstallFinishingRunTable) {
  struct Case {
    bool winPE;
    bool secondArg;       // the target Windows folder given as second argument
    bool nostatus;
    bool windowsExists;
    bool foldersExist;
    int logonTasks;
  };
  const Case cases[] = {
      {false, false, false, true, true, 1},   // a Windows installation: logon task
      {false, false, true, true, true, 0},    // nostatus: the uninstall entry instead
      {false, false, false, false, true, 0},  // no Windows folder
      {false, false, false, true, false, 0},  // neither all-users folder exists
      {true, false, false, true, true, 0},    // WinPE with one argument: nothing
      {true, true, false, true, true, 0},     // WinPE: shortcuts only, never the task
  };
  for (const Case& c : cases) {
    Fixture f;
    std::string home = f.Dir("home");
    std::string exe = f.Program(f.Dir("pe"), "Velkaro.exe", false);
    TStartupFacts facts = f.Facts(c.winPE);
    if (!c.windowsExists) {
      ASSERT_TRUE(platform::DeleteTreeAt(facts.windowsDir).ok());
    }
    if (!c.foldersExist)
      facts.shellFolders = [&f](const std::string&, bool) -> Result<TShellFolders> {
        return TShellFolders{f.root / "nodesk", ""};
      };
    std::vector<std::string> args = {"/inst"};
    if (c.secondArg) args.push_back(ExcludeTrailingDelimiter(facts.windowsDir));
    if (c.nostatus) args.push_back("/nostatus");
    std::vector<std::string> asked;
    auto folders = facts.shellFolders;
    facts.shellFolders = [&](const std::string& dir, bool pe) {
      asked.push_back(dir);
      return folders(dir, pe);
    };
    f.homeForLocator = home;
    auto config = f.Config(exe, args);
    EXPECT_EQ(f.Run(*config, facts), RunKind::InstallFinishing);
    EXPECT_TRUE(config->InstallMode);
    EXPECT_EQ(f.rec.logonTasks, c.logonTasks) << c.winPE << c.secondArg << c.nostatus;
    const bool reached = c.windowsExists && (!c.winPE || c.secondArg);
    EXPECT_EQ(asked.size(), reached ? 1u : 0u) << c.winPE << c.secondArg;
    // Inside WinPE the program is first copied to its home folder on the target disks.
    const bool deployed = c.winPE && c.secondArg;
    EXPECT_EQ(platform::FileExists(home + "Velkaro.exe"), deployed);
    EXPECT_EQ(f.rec.mainWindows, 0);
  }
}

}  // namespace vk
