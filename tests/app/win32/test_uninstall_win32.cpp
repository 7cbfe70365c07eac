// The two-stage uninstaller against real files, shell links, processes and the registry of the
// Wine prefix. Every folder is a temporary one and the uninstall key is this test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/uAppConfig.h"
#include "app/uAppTexts.h"
#include "app/uFileFunctions.h"
#include "app/uUninstallGuard.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/Strings.h"
#include "support/TestSupport.h"

namespace vk {

using platform::RegRoot;

namespace {

// Runs the uninstaller's two stages against a sandbox installation and checks the rule for which
// folders may be offered for deletion. Installation builds the program, data, shortcuts and
// registry entry, and makes configurations whose hooks record questions, notices and reports
// instead of showing or sending them. The path of the running program selects the stage: the
// installed program asks and starts a temporary copy, while a copy in the temporary folder does
// the removal. Each test runs RunUninstall, then compares the recorded calls with what is left on
// disk and in the registry.
const std::string kCaption = "卸载 维卡罗装机维护工具套装";

// Sets an environment variable, inherited by the programs started meanwhile, for a scope; an
// empty value afterwards means "not set" to the child program.
class ScopedVariable {
 public:
  // name_ is declared before previous_ and so is initialised first. previous_ must read the
  // variable through name_, because the parameter has been moved from by then.
  ScopedVariable(std::string name, const std::string& value)
      : name_(std::move(name)), previous_(platform::GetEnv(name_)) {
    platform::SetEnv(name_, value);
  }
  ~ScopedVariable() { platform::SetEnv(name_, previous_); }
  // A copy would restore the variable a second time, possibly after someone else has changed it.
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::string name_;
  std::string previous_;
};

struct Question {
  std::string caption, text;
  AskButtons buttons;
};

// An installed program in sandbox\a\b\Velkaro\, with its data, shortcuts and uninstall entry.
struct Installation {
  // The member order matters: each default value uses members above it, such as program from home
  // and home from root. Being first, root is also destroyed last.
  platform::TempFolder root = test::MakeTempFolder();
  std::string home = root / "a\\b\\Velkaro\\";
  std::string program = home + "Velkaro.exe";
  std::string temp = root / "tmp\\";
  // The process id keeps test programs that run at the same time from sharing a key.
  std::string key = "SOFTWARE\\VelkaroTest\\Uninstall" + std::to_string(platform::CurrentProcessId());
  std::string desktopLink = root / "desktop\\app.lnk";
  std::string programsLink = root / "programs\\app.lnk";
  std::vector<Question> questions;
  // Read when a question is asked, so a test may set it at any time before RunUninstall.
  bool answer = true;
  std::vector<std::pair<std::string, std::string>> notices;
  std::vector<uint32_t> reports;
  // Files handed to the delete-at-restart hook, in order; the hook only records them.
  std::vector<std::string> deletedAtRestart;

  Installation() {
    for (const std::string& d : {home + "Data\\Bin\\", temp, root / "desktop\\", root / "programs\\"})
      EXPECT_TRUE(platform::CreateDirs(d).ok()) << d;
    // The installed program is really the test's child program. When stage 1 starts its copy, that
    // child runs and logs its working folder and arguments.
    EXPECT_TRUE(platform::CopyOneFile(test::ChildProgram(), program, true).ok());
    test::WriteFileOrFail(home + "Data\\Hash", "Data\\Bin\\tool.exe=00");
    test::WriteFileOrFail(home + "Data\\Bin\\tool.exe", "tool");
    // A file beside the sandbox's sub-folders: the removal of empty parents stops there.
    test::WriteFileOrFail(root / "keep.txt", "keep");
    EXPECT_TRUE(EnsureShortcut(desktopLink, program).ok());
    EXPECT_TRUE(EnsureShortcut(programsLink, program).ok());
    // Stage 2 relies on this entry: the refusal test points it at another program and expects
    // nothing to be removed.
    EXPECT_TRUE(platform::RegWriteString(RegRoot::LocalMachine, key, "DisplayIcon", program).ok());
  }
  ~Installation() { (void)platform::RegRemoveTree(RegRoot::LocalMachine, key); }

  // The hooks capture this object's address, so the Installation must outlive each configuration
  // made from it and must not be moved.
  TAppHooks Hooks() {
    TAppHooks h;
    h.showMessage = [](const std::string&, NoticeIcon) {};
    h.showCaptioned = [this](const std::string& caption, const std::string& text, NoticeIcon) {
      notices.emplace_back(caption, text);
    };
    h.ask = [this](const std::string& caption, const std::string& text, AskButtons b) {
      questions.push_back({caption, text, b});
      return answer;
    };
    h.revealFile = [](const std::string&) {};
    // Does nothing, so that RunUninstall returns to the test instead of ending the test program.
    h.exitNow = [] {};
    h.sendDeferredReport = [this](uint32_t ms) { reports.push_back(ms); };
    h.deleteAtRestart = [this](const std::string& file) {
      deletedAtRestart.push_back(file);
      return Status::Ok();
    };
    return h;
  }
  // The configuration of a run of `exe` with the single argument /uninst.
  std::unique_ptr<TAppConfig> Config(const std::string& exe, const std::string& workDir) {
    // Passing the sandbox's own temporary folder puts stage 1's copy where the test can list it.
    auto config = std::make_unique<TAppConfig>(
        TAppEnvironment{exe, {"/uninst"}, workDir, temp}, TAppSettings{}, Hooks());
    // These replace the configuration's own values, so the run touches only this test's key and
    // links.
    config->UninstallKey = key;
    config->DesktopShortcut = desktopLink;
    config->StartMenuShortcut = programsLink;
    return config;
  }
  // Stage 2: a copy of the program in the temporary folder, run in the installed folder.
  std::unique_ptr<TAppConfig> Stage2(const std::string& workDir) {
    // Holds the same bytes as the installed program, as a copy made by stage 1 would; the refusal
    // test overwrites it to break that match.
    std::string copy = temp + "vku1A.exe";
    EXPECT_TRUE(platform::CopyOneFile(program, copy, true).ok());
    return Config(copy, workDir);
  }
  // A failed query gives false, just like a key that is absent.
  bool KeyExists() const {
    auto exists = platform::RegKeyExists(RegRoot::LocalMachine, key);
    return exists.ok() && *exists;
  }
};

// An unreadable file gives an empty string, so the log can be polled before the child has created
// it.
std::string ReadAll(const std::string& path) {
  auto bytes = platform::ReadFileBytes(path);
  return bytes.ok() ? *bytes : std::string();
}

}  // namespace

TEST(UninstallWin32, StageOneConfirmsReportsAndStartsTheTemporaryCopyInTheHomeFolder) {
  Installation inst;
  const std::string log = inst.root / "child.log";
  // Must be set before the run, because the child receives its environment when it is started.
  ScopedVariable env("VK_TEST_CHILD_LOG", log);
  auto config = inst.Config(inst.program, "");
  Status s = config->RunUninstall();
  ASSERT_TRUE(s.ok()) << s.error().text;

  ASSERT_EQ(inst.questions.size(), 1u);
  EXPECT_EQ(inst.questions[0].caption, kCaption);
  EXPECT_EQ(inst.questions[0].text, "你确定要卸载 维卡罗装机维护工具套装 吗？");
  EXPECT_EQ(inst.questions[0].buttons, AskButtons::OkCancel);
  EXPECT_EQ(inst.reports, std::vector<uint32_t>{3000});

  // The copy in the temporary folder: the program's bytes under a fresh .exe name, nothing else.
  auto entries = platform::ListDir(inst.temp);
  ASSERT_TRUE(entries.ok());
  ASSERT_EQ(entries->size(), 1u);
  // The copy's name is not known in advance, so it is taken from the listing, which must hold
  // exactly one entry.
  const std::string copy = inst.temp + (*entries)[0].name;
  EXPECT_TRUE(EndsWithNoCase(copy, ".exe")) << copy;
  EXPECT_EQ(ReadAll(copy), ReadAll(inst.program));

  // The started copy wrote its working folder and arguments (the wait only bounds a hang).
  std::string text;
  // Waits at most 600 times 100 ms, about 60 seconds. "end" is the last line the child writes, so
  // finding it means that the log is complete.
  for (int i = 0; i < 600 && text.find("end\n") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    text = ReadAll(log);
  }
  std::vector<std::string> lines = Split(ReplaceAll(text, "\r", ""), '\n');
  // At least three rather than exactly three, because the final line break can leave an empty
  // piece after "end".
  ASSERT_GE(lines.size(), 3u) << text;
  // The folder is compared without regard to case or a missing trailing backslash, since either
  // form names the same folder.
  EXPECT_TRUE(EqualsNoCase(IncludeTrailingDelimiter(lines[0]), inst.home)) << lines[0];
  EXPECT_EQ(lines[1], "/uninst");
  EXPECT_EQ(lines[2], "end");
  // Stage 1 itself removes nothing.
  EXPECT_TRUE(platform::FileExists(inst.program));
  EXPECT_TRUE(inst.KeyExists());
}

// The question comes before any effect: after a refusal the run fails with the cancel code, no
// report has been sent and the temporary folder is still empty.
TEST(UninstallWin32, StageOneCancelledDoesNothing) {
  Installation inst;
  inst.answer = false;
  Status s = inst.Config(inst.program, "")->RunUninstall();
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(s.error().code, kErrCancelled);
  EXPECT_TRUE(inst.reports.empty());
  auto entries = platform::ListDir(inst.temp);
  ASSERT_TRUE(entries.ok());
  EXPECT_TRUE(entries->empty());
}

TEST(UninstallWin32, StageTwoRemovesTheInstallationAndItsEmptyParents) {
  Installation inst;
  auto config = inst.Stage2(inst.home);
  Status s = config->RunUninstall();
  ASSERT_TRUE(s.ok()) << s.error().text;
  EXPECT_TRUE(inst.questions.empty());  // the folder was empty once the program was gone
  EXPECT_FALSE(platform::PathExists(inst.home));
  // After a\b\Velkaro the emptied parents b and a go too. The climb ends at the sandbox root,
  // which keep.txt keeps from being empty.
  EXPECT_FALSE(platform::PathExists(inst.root / "a"));
  EXPECT_TRUE(platform::FileExists(inst.root / "keep.txt"));
  EXPECT_FALSE(platform::FileExists(inst.desktopLink));
  EXPECT_FALSE(platform::FileExists(inst.programsLink));
  EXPECT_FALSE(inst.KeyExists());
  ASSERT_EQ(inst.notices.size(), 1u);
  EXPECT_EQ(inst.notices[0].first, kCaption);
  EXPECT_EQ(inst.notices[0].second, "维卡罗装机维护工具套装 已从你的计算机卸载。");
  // Windows does not let a running program delete its own file, so the temporary copy is handed
  // over for deletion at restart.
  EXPECT_EQ(inst.deletedAtRestart, std::vector<std::string>{inst.temp + "vku1A.exe"});
}

TEST(UninstallWin32, StageTwoAsksBeforeDeletingAFolderWithOtherFiles) {
  // Each answer needs a fresh Installation, because stage 2 removes the program whatever the
  // answer is.
  for (bool yes : {false, true}) {
    Installation inst;
    inst.answer = yes;
    // This file does not belong to the program, so the folder is still not empty after the
    // program's own files are gone, and the question has to be asked.
    test::WriteFileOrFail(inst.home + "notes.txt", "the user's");
    Status s = inst.Stage2(inst.home)->RunUninstall();
    ASSERT_TRUE(s.ok()) << s.error().text;
    ASSERT_EQ(inst.questions.size(), 1u);
    EXPECT_EQ(inst.questions[0].caption, kCaption);
    EXPECT_EQ(inst.questions[0].text, "程序所在目录并不是空目录，是否删除该目录？\r\n\r\n" +
                                          ExcludeTrailingDelimiter(inst.home));
    EXPECT_EQ(inst.questions[0].buttons, AskButtons::YesNo);
    // The program, its data and its key go with either answer. The answer decides only about the
    // folder itself, and with it notes.txt and the parents.
    EXPECT_FALSE(platform::FileExists(inst.program));
    EXPECT_FALSE(platform::PathExists(inst.home + "Data"));
    EXPECT_EQ(platform::FileExists(inst.home + "notes.txt"), !yes);
    EXPECT_EQ(platform::PathExists(inst.root / "a"), !yes);  // parents go only with the folder
    EXPECT_FALSE(inst.KeyExists());
    EXPECT_EQ(inst.notices.size(), 1u);
  }
}

// A saved Backup\System\Config.ini rules the question out altogether, unlike notes.txt above. The
// prepared answer is yes, so a question asked by mistake would also cost the backup; the program
// and its key are still removed.
TEST(UninstallWin32, StageTwoNeverOffersToDeleteAFolderWithTheUsersBackups) {
  Installation inst;
  ASSERT_TRUE(platform::CreateDirs(inst.home + "Backup\\System").ok());
  test::WriteFileOrFail(inst.home + "Backup\\System\\Config.ini", "[Velkaro]\r\n");
  Status s = inst.Stage2(inst.home)->RunUninstall();
  ASSERT_TRUE(s.ok()) << s.error().text;
  EXPECT_TRUE(inst.questions.empty());
  EXPECT_TRUE(platform::FileExists(inst.home + "Backup\\System\\Config.ini"));
  EXPECT_FALSE(platform::FileExists(inst.program));
  EXPECT_FALSE(inst.KeyExists());
}

// Breaks one condition at a time: the copy's content, the working folder or the registered
// program. Each alone must stop stage 2 before it removes anything.
TEST(UninstallWin32, StageTwoRefusesACopyThatIsNotTheInstalledProgramOrItsFolder) {
  struct Case {
    const char* what;
    bool differentSize;
    bool otherWorkDir;
    bool keyPointsElsewhere;
  };
  const Case cases[] = {
      {"another program", true, false, false},
      {"started in another folder", false, true, false},
      {"registered program elsewhere", false, false, true},
  };
  for (const Case& c : cases) {
    Installation inst;
    // The second folder looks like a full installation, with the same program bytes and a Data
    // folder. Neither its contents nor its look can explain a refusal, and damage to it would
    // show.
    std::string other = inst.root / "other\\";
    ASSERT_TRUE(platform::CreateDirs(other + "Data").ok());
    test::WriteFileOrFail(other + "Velkaro.exe", ReadAll(inst.program));
    if (c.keyPointsElsewhere) {
      ASSERT_TRUE(platform::RegWriteString(RegRoot::LocalMachine, inst.key, "DisplayIcon",
                                           other + "Velkaro.exe").ok());
    }
    // Stage2 writes the temporary copy, so it can be replaced with different content only after
    // this call and before the run.
    auto config = inst.Stage2(c.otherWorkDir ? other : inst.home);
    if (c.differentSize) test::WriteFileOrFail(inst.temp + "vku1A.exe", "MZ and something else");
    Status s = config->RunUninstall();
    EXPECT_FALSE(s.ok()) << c.what;
    // Both folders must be untouched, along with the link, the key and the notices: a refusal has
    // to come before the first deletion, not midway.
    EXPECT_TRUE(platform::FileExists(inst.program)) << c.what;
    EXPECT_TRUE(platform::DirExists(inst.home + "Data")) << c.what;
    EXPECT_TRUE(platform::FileExists(other + "Velkaro.exe")) << c.what;
    EXPECT_TRUE(platform::DirExists(other + "Data")) << c.what;
    EXPECT_TRUE(platform::FileExists(inst.desktopLink)) << c.what;
    EXPECT_TRUE(inst.KeyExists()) << c.what;
    EXPECT_TRUE(inst.notices.empty()) << c.what;
  }
}

TEST(UninstallWin32, FoldersNeverOfferedForDeletion) {
  auto sandbox = test::MakeTempFolder();
  const std::string windows = platform::WindowsDirectory();
  const std::string profile = platform::SpecialFolderPath(platform::kCsidlProfile);
  // System folders and the parent of the user's profile must be refused, since deleting them would
  // take far more than the program. The last entry is an ordinary program folder that must be
  // accepted, so a rule that refuses everything fails too.
  const std::pair<std::string, bool> cases[] = {
      {platform::DriveRootOf(windows), false},
      {windows, false},
      {profile, false},
      {ExtractFileDir(ExcludeTrailingDelimiter(profile)), false},  // holds the profile
      {platform::SpecialFolderPath(platform::kCsidlProgramFiles), false},
      {sandbox / "Velkaro", true},
  };
  for (const auto& [folder, offered] : cases)
    EXPECT_EQ(MayOfferFolderDeletion(folder, "\\Backup\\System\\Config.ini"), offered) << folder;
}

}  // namespace vk
