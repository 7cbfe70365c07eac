/*
 * Tests the program's configuration object against real files in temporary folders. The tests
 * plant program files with a version resource, INI values or obstacles in a Sandbox, construct a
 * TAppConfig on them, and check its fields, the Status it returns and what is left on disk.
 * Planting comes before construction wherever the constructor has to pick the value up. The hooks
 * write into the Sandbox, so a test can also show that nothing was reported to the user, and
 * memory and boot mode are replaced for a scope where the result depends on them.
 */
#include <gtest/gtest.h>

#include "app/uAppConfig.h"
#include "app/uAppTexts.h"
#include "app/uFileFunctions.h"
#include "app/uIniAccess.h"
#include "app/uIniFile.h"
#include "app/uSampledMD5.h"
#include "platform/SystemInfo.h"
#include "support/PeImage.h"
#include "support/TestSupport.h"

namespace vk {

namespace {

const char D = platform::PathDelim();

// A program folder in a temporary place, with a program file that has a version resource.
struct Sandbox {
  platform::TempFolder root = test::MakeTempFolder();
  std::vector<std::string> messages;
  bool exited = false;

  // Returns the folder with a trailing delimiter, so that callers can append a file name directly.
  // Calling it again for an existing folder is fine, and nested names such as "prog/Data" work.
  std::string Dir(const std::string& name) {
    std::string dir = root / name + D;
    EXPECT_TRUE(platform::CreateDirs(dir).ok());
    return dir;
  }
  std::string Program(const std::string& dir, const std::string& name, uint16_t major) {
    std::string path = dir + name;
    test::WriteFileOrFail(path, test::PeImageWithVersion(major, 0, 0, 0));
    return path;
  }
  // The hooks capture this Sandbox by address, so it must outlive every configuration made from
  // it; tests therefore declare it first. exitNow only sets a flag, which keeps the test process
  // running.
  TAppHooks Hooks() {
    TAppHooks h;
    h.showMessage = [this](const std::string& text, NoticeIcon) { messages.push_back(text); };
    h.revealFile = [](const std::string&) {};
    h.exitNow = [this] { exited = true; };
    return h;
  }
  std::unique_ptr<TAppConfig> Config(const std::string& exe, std::vector<std::string> args = {}) {
    return std::make_unique<TAppConfig>(TAppEnvironment{exe, std::move(args)}, TAppSettings{},
                                        Hooks());
  }
};

// Starts from the real machine's facts and overrides just the two that the PE version choice is
// tested on; 1024 MiB becomes 1073741824 bytes.
platform::SystemFacts Facts(uint64_t memoryMiB, bool uefi) {
  platform::SystemFacts f = platform::CurrentSystemFacts();
  f.totalMemory = memoryMiB * 1048576;
  f.uefiBoot = uefi;
  return f;
}

}  // namespace

TEST(AppConfig, ChannelFromTheExecutableName) {
  // The marker is a lower-case "_d", and the channel is the run of letters and digits behind it:
  // "v_d12-x.exe" stops at the hyphen and gives "12". With two markers the first counts, so
  // "a_db_dc.exe" gives "b".
  const std::pair<const char*, const char*> cases[] = {
      {"x_dA12b.exe", "A12b"}, {"x_DA12.exe", ""}, {"x_d.exe", ""},
      {"v_d12-x.exe", "12"},   {"a_db_dc.exe", "b"}, {"Velkaro.exe", ""},
  };
  for (auto [name, channel] : cases) EXPECT_EQ(ChannelFromFileName(name), channel) << name;

  Sandbox s;
  std::string dir = s.Dir("prog");
  // The blanks around the value are deliberate: the channel must come back trimmed.
  ASSERT_TRUE(WriteIniValue(dir + "Data" + D + "Config", "Config", "Channel",
                            IniValue::String(" fromsettings ")).ok());
  // A channel in the file name wins over the stored one; the stored one is used when the name has
  // none, as with the upper-case "_D" below.
  EXPECT_EQ(s.Config(s.Program(dir, "x_dA12b.exe", 1))->Channel, "A12b");
  EXPECT_EQ(s.Config(s.Program(dir, "x_DA12.exe", 1))->Channel, "fromsettings");
}

TEST(AppConfig, PEVersionSelection) {
  struct Case {
    uint64_t memoryMiB;
    bool uefi;
    int winPEVer;
    int maxExpected, expected;
  };
  // Up to 1024 MiB without UEFI the maximum is 1, while 1025 MiB or a UEFI boot gives 3. A stored
  // choice outside 1 to 3 falls back to the maximum, a choice above the maximum is lowered to it
  // (2 becomes 1 at 1024 MiB), and on UEFI a stored 1 is raised to 3.
  const Case cases[] = {
      {4096, false, 0, 3, 3}, {4096, false, 7, 3, 3}, {4096, false, 1, 3, 1},
      {4096, true, 1, 3, 3},  {4096, false, 2, 3, 2}, {1024, false, 2, 1, 1},
      {1024, false, 1, 1, 1}, {1024, true, 2, 3, 2},  {1025, false, 3, 3, 3},
  };
  Sandbox s;
  std::string dir = s.Dir("prog");
  std::string exe = s.Program(dir, "Velkaro.exe", 1);
  for (const Case& c : cases) {
    // The facts must be in force before the configuration is built, because the versions are
    // settled during construction.
    platform::ScopedSystemFacts facts(Facts(c.memoryMiB, c.uefi));
    ASSERT_TRUE(WriteIniValue(dir + "Data" + D + "Config", "Config", "WinPEVer",
                              IniValue::Integer(c.winPEVer)).ok());
    auto config = s.Config(exe);
    EXPECT_EQ(config->MaxPEVersion, c.maxExpected) << c.memoryMiB << " " << c.uefi << " " << c.winPEVer;
    EXPECT_EQ(config->PEVersion, c.expected) << c.memoryMiB << " " << c.uefi << " " << c.winPEVer;
  }
}

TEST(AppConfig, BranchModeNeedsMoreThanTwoCharacters) {
  const std::pair<const char*, bool> cases[] = {{"ab", false}, {"abc", true}, {"", false}};
  for (auto [branch, mode] : cases) {
    Sandbox s;
    std::string dir = s.Dir("prog");
    std::string exe = s.Program(dir, "Velkaro.exe", 1);
    // The empty case writes no Hash file at all, so it covers a missing file. The blank after "="
    // must not count: otherwise "ab" would reach three characters and switch the mode on.
    if (*branch) test::WriteFileOrFail(s.Dir("prog/Data") + "Hash", std::string("Branch= ") + branch);
    auto config = s.Config(exe);
    EXPECT_EQ(config->Branch, branch);
    EXPECT_EQ(config->BranchMode, mode) << branch;
  }
}

TEST(AppConfig, FoldersAndTheTemporaryFolder) {
  Sandbox s;
  std::string dir = s.Dir("prog");
  std::string temp;
  {
    auto config = s.Config(s.Program(dir, "Velkaro.exe", 1));
    EXPECT_EQ(config->HomeDir, dir);
    EXPECT_EQ(config->ConfigFile, dir + "Data" + D + "Config");
    EXPECT_EQ(config->HashFile, dir + "Data" + D + "Hash");
    EXPECT_EQ(config->BinDir, dir + "Data" + D + "Bin" + D);
    EXPECT_EQ(config->PEDir, dir + "Data" + D + "PE" + D);
    EXPECT_EQ(config->ExToolsWim, dir + "Data" + D + "File" + D + "ExTools.wim");
    EXPECT_EQ(config->DriverArchive, dir + "Data" + D + "File" + D + "Driver.7z");
    EXPECT_EQ(config->GrubLoaderName, "grvkr");
    EXPECT_EQ(config->PEToolsDir, config->TempDir + "PETools" + D);
    // Copied out because the configuration, and its TempDir with it, is gone when the folder is
    // checked again after the block.
    temp = config->TempDir;
    EXPECT_TRUE(platform::DirExists(temp));
    // Passed without a trailing delimiter; the folders derived from it must still be joined
    // correctly.
    config->SetDataDir(dir + "data");
    EXPECT_EQ(config->IsoDir, dir + "data" + D + "ISO" + D);
    EXPECT_EQ(config->BackupDir, dir + "data" + D + "Backup" + D);
    EXPECT_EQ(config->SoftDir, dir + "data" + D + "Soft" + D);
  }
  EXPECT_FALSE(platform::DirExists(temp));  // removed with the configuration
}

TEST(AppConfig, SettingsAreWrittenOnlyWhenTheyChange) {
  Sandbox s;
  std::string dir = s.Dir("prog");
  std::string exe = s.Program(dir, "Velkaro.exe", 4);
  {
    // Ample memory without UEFI lets version 2 be kept; on a small machine it would be lowered and
    // the last check on PEVersion would fail.
    platform::ScopedSystemFacts facts(Facts(8192, false));
    auto config = s.Config(exe);
    EXPECT_TRUE(config->VersionChanged);  // nothing seen yet
    ASSERT_TRUE(config->SetVersionSeen(false).ok());
    ASSERT_TRUE(config->SetPEVersion(2).ok());
    EXPECT_FALSE(config->HideDownloadNotice());
    ASSERT_TRUE(config->HideDownloadNotice(true).ok());
  }
  EXPECT_EQ(IniReadString(dir + "Data" + D + "Config", "Config", "Version", ""), "4.0.0.0");
  EXPECT_EQ(IniReadString(dir + "Data" + D + "Config", "Config", "HideDownInfoMsgBox", ""), "1");
  platform::ScopedSystemFacts facts(Facts(8192, false));
  // A second configuration on the same folder can know these values only from the Config file,
  // which shows that they were stored and not just held in memory.
  auto again = s.Config(exe);
  EXPECT_FALSE(again->VersionChanged);
  EXPECT_EQ(again->PEVersion, 2);
  EXPECT_TRUE(again->HideDownloadNotice());
}

TEST(AppConfig, DeployNeverReplacesANewerHomeCopy) {
  struct Case {
    uint16_t homeMajor;  // 0: no program in the home folder yet
    uint16_t expectedMajor;
  };
  // The running program is version 3. A missing or older home copy becomes 3, an equal one stays
  // 3, and a newer 5 survives.
  const Case cases[] = {{0, 3}, {2, 3}, {3, 3}, {5, 5}};
  for (const Case& c : cases) {
    // A fresh Sandbox for each case keeps the home copy of one case from deciding the next.
    Sandbox s;
    std::string exe = s.Program(s.Dir("download"), "x_dA1.exe", 3);
    std::string home = s.Dir("home");
    if (c.homeMajor) s.Program(home, "Velkaro.exe", c.homeMajor);
    auto config = s.Config(exe);
    ASSERT_TRUE(test::Succeeded(config->SetHomeDir(home)));
    EXPECT_TRUE(test::Succeeded(config->Deploy())) << c.homeMajor;
    // The installed file is called Velkaro.exe even though the download is x_dA1.exe, so the
    // channel "A1" would be lost with the name; the next check shows that it is stored in the home
    // Config instead.
    EXPECT_EQ(FileVersionOf(home + "Velkaro.exe"), std::to_string(c.expectedMajor) + ".0.0.0");
    EXPECT_EQ(IniReadString(home + "Data" + D + "Config", "Config", "Channel", ""), "A1");
  }
}

TEST(AppConfig, DeployInTheHomeFolderRecordsTheProgramAndRemovesOnlyItsStarter) {
  Sandbox s;
  std::string home = s.Dir("home");
  std::string exe = s.Program(home, "Velkaro.exe", 1);
  std::string starter = s.Program(home, "Velkaro_old.exe", 1);
  std::string notes = home + "notes.txt";
  test::WriteFileOrFail(notes, "keep me");
  // The program's argument names a file to remove after a restart. An unrelated file given the
  // same way must survive, while the old program copy must go.
  for (const std::string& arg : {notes, starter}) {
    auto config = s.Config(exe, {arg});
    EXPECT_TRUE(test::Succeeded(config->Deploy()));
    // Holds only because Deploy recorded the program's hash.
    EXPECT_TRUE(config->VerifyFile(exe));
    EXPECT_TRUE(platform::DirExists(config->BinDir));
  }
  EXPECT_TRUE(platform::FileExists(notes));
  EXPECT_FALSE(platform::FileExists(starter));
  EXPECT_TRUE(s.messages.empty());
}

TEST(AppConfig, UninstallRunIsTheSingleSwitch) {
  // Either prefix and any letter case will do, but the switch must be the sole argument and match
  // in full: "/uninstall" does not count.
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{"/uninst"}, true}, {{"-UNINST"}, true}, {{"/uninst", "x"}, false},
      {{"/uninstall"}, false}, {{}, false},
  };
  Sandbox s;
  std::string exe = s.Program(s.Dir("prog"), "Velkaro.exe", 1);
  for (const auto& [args, expected] : cases)
    EXPECT_EQ(s.Config(exe, args)->IsUninstall(), expected) << (args.empty() ? "" : args[0]);
}

// A file where the home folder must be made is a failure with the user's text that names the
// file; telling the user and ending the process are the caller's (tests/startup).
TEST(AppConfig, HomeFolderBlockedByAFileIsAFailureThatNamesTheFile) {
  Sandbox s;
  std::string dir = s.Dir("prog");
  auto config = s.Config(s.Program(dir, "Velkaro.exe", 1));
  test::WriteFileOrFail(dir + "blocked", "a file, not a folder");
  const Status blocked = config->SetHomeDir(dir + "blocked");
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error().code, kErrAlreadyExists);
  EXPECT_EQ(blocked.error().text, texts::kHomeBlockedByFile);
  EXPECT_EQ(config->HomeBlockedBy(), dir + "blocked");
  EXPECT_TRUE(platform::FileExists(dir + "blocked"));
  EXPECT_TRUE(s.messages.empty());
  EXPECT_FALSE(s.exited);
  // The failed attempt must not spoil the object: the same configuration accepts a usable folder
  // afterwards.
  EXPECT_TRUE(test::Succeeded(config->SetHomeDir(dir + "fresh")));  // a new folder is simply made
  EXPECT_TRUE(platform::DirExists(dir + "fresh"));
}

// Each way Deploy fails carries the text the user is shown, or, for a copy into the home folder
// that fails, a code of its own (the start ends the run on it without a word). Deploy itself
// shows nothing.
TEST(AppConfig, DeployFailuresCarryTheUsersTextOrTheCopysCode) {
  enum class Told { HomeUnusable, NothingForACopy, DeployFailed };
  const struct {
    const char* name;
    bool homeBelowAFile;  // the home folder is "file/home", where "file" is a file
    bool fromDownload;    // installs from another folder, else runs in its home
    const char* planted;  // a folder ("…/") or a file planted in the home folder, "" for none
    Told told;
  } cases[] = {
      {"the home folder lies below a file", true, true, "", Told::HomeUnusable},
      {"a folder stands where the program file goes", false, true, "Velkaro.exe/",
       Told::NothingForACopy},
      {"a file stands where the runtime folder goes", false, false, "Data", Told::DeployFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox s;
    std::string home = s.Dir("home");
    if (c.homeBelowAFile) {
      test::WriteFileOrFail(s.root / "file", "a file, not a folder");
      // No folder can be created below a regular file, so this home can never come into being.
      home = (s.root / "file") + D + "home" + D;
    }
    const std::string planted = c.planted;
    if (!planted.empty() && planted.back() == '/') {
      // The trailing slash is only the table's mark for a folder and is cut off: "Velkaro.exe/"
      // creates a folder named Velkaro.exe.
      ASSERT_TRUE(platform::CreateDirs(home + planted.substr(0, planted.size() - 1)).ok());
    } else if (!planted.empty()) {
      test::WriteFileOrFail(home + planted, "a file, not a folder");
    }
    // Built after the obstacle is planted, so the run inside its own home finds the file "Data"
    // from the start.
    auto config = s.Config(s.Program(c.fromDownload ? s.Dir("download") : home, "Velkaro.exe", 1));
    if (c.fromDownload) {
      // This must succeed even for the home below a file: there the failure has to surface in
      // Deploy, not here.
      ASSERT_TRUE(test::Succeeded(config->SetHomeDir(home)));
    }

    const Status deployed = config->Deploy();
    ASSERT_FALSE(deployed.ok());
    switch (c.told) {
      case Told::HomeUnusable:
        EXPECT_EQ(deployed.error().text, home + texts::kFolderUnusableSuffix);
        break;
      case Told::NothingForACopy:
        // Compared by code and not by text, since this code is what the caller acts on.
        EXPECT_EQ(deployed.error().code, kErrProgramNotCopied) << deployed.error().text;
        break;
      case Told::DeployFailed: EXPECT_EQ(deployed.error().text, texts::kDeployFailed); break;
    }
    EXPECT_TRUE(s.messages.empty());
  }
}

TEST(AppConfig, CheckComponentsSetsTheIncompleteFlag) {
  Sandbox s;
  std::string dir = s.Dir("prog");
  std::string exe = s.Program(dir, "Velkaro.exe", 1);
  auto config = s.Config(exe);
  // With nothing recorded there is nothing to vouch for the components, so an empty list counts as
  // incomplete.
  EXPECT_FALSE(config->CheckComponents());  // empty list
  EXPECT_TRUE(config->ComponentsIncomplete);
  std::string tool = s.Dir("prog/Data/Bin") + "tool.exe";
  test::WriteFileOrFail(tool, "tool");
  // One recorded file that still matches its hash is enough to turn the result and clear the flag
  // on the same object.
  ASSERT_TRUE(config->RecordHash(tool).ok());
  EXPECT_TRUE(config->CheckComponents());
  EXPECT_FALSE(config->ComponentsIncomplete);
}

}  // namespace vk
