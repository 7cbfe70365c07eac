// TAppConfig's Windows facilities under Wine: the home folder, the ISO output path, the
// uninstall entry in HKEY_LOCAL_MACHINE and the shell links, with real files and registry.
#include <gtest/gtest.h>

#include "app/uAppConfig.h"
#include "app/uAppTexts.h"
#include "app/uDriveFunctions.h"
#include "app/uFileFunctions.h"
#include "app/uIniAccess.h"
#include "platform/Drives.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "platform/Shortcut.h"
#include "platform/Strings.h"
#include "support/PeImage.h"
#include "support/TestSupport.h"

namespace vk {

using platform::RegRoot;

namespace {

struct Win32ConfigSandbox {
  platform::TempFolder root = test::MakeTempFolder();
  std::string dir = root / "prog\\";
  std::string exe = dir + "Velkaro.exe";

  Win32ConfigSandbox() {
    EXPECT_TRUE(platform::CreateDirs(dir).ok());
    test::WriteFileOrFail(exe, test::PeImageWithVersion(3, 1, 4, 1));
  }
  std::unique_ptr<TAppConfig> Config(TAppSettings settings = {}) {
    TAppHooks h;
    h.showMessage = [](const std::string&, NoticeIcon) {};
    h.revealFile = [](const std::string&) {};
    h.exitNow = [] {};
    return std::make_unique<TAppConfig>(TAppEnvironment{exe, {}}, settings, h);
  }
};

std::string Read(const std::string& key, const std::string& name) {
  auto v = platform::RegReadString(RegRoot::LocalMachine, key, name);
  return v.ok() ? *v : "<missing>";
}

}  // namespace

TEST(AppConfigWin32, LocateHomeKeepsTheCompleteEditionWhereItRuns) {
  Win32ConfigSandbox s;
  auto config = s.Config();
  ASSERT_FALSE(config->InstalledEdition);
  EXPECT_TRUE(test::Succeeded(config->LocateHome()));
  EXPECT_EQ(config->HomeDir, s.dir);
  EXPECT_EQ(config->ConfigFile, s.dir + "Data\\Config");
  // One ready fixed drive at most, counted over the drives the system lists.
  int fixed = 0;
  for (const std::string& r : platform::ListDriveRoots())
    if (IsDriveReady(r) && platform::GetDriveKind(r) == platform::kDriveFixed) ++fixed;
  EXPECT_EQ(config->SingleFixedDisk, fixed <= 1);
}

TEST(AppConfigWin32, IsoOutputPathFallsBackWhenTheDriveIsNotReady) {
  Win32ConfigSandbox s;
  auto config = s.Config();
  const std::string fallback = platform::DriveRootOf(s.dir) + "维卡罗ISO";
  EXPECT_EQ(config->IsoOutputPath(), fallback);  // nothing stored

  const std::string letter = FreeDriveLetter();
  ASSERT_FALSE(letter.empty());
  const std::pair<std::string, std::string> cases[] = {
      {s.root / "iso\\out.iso", s.root / "iso\\out.iso"},  // a ready drive: the stored value
      {letter + "\\images\\x.iso", fallback},              // a drive that is not there
      {"", fallback},
  };
  for (const auto& [stored, expected] : cases) {
    ASSERT_TRUE(WriteIniValue(config->ConfigFile, "Config", "ISOFilePath",
                              IniValue::String(stored)).ok());
    EXPECT_EQ(config->IsoOutputPath(), expected) << stored;
  }
}

TEST(AppConfigWin32, UninstallEntryIsWrittenReadBackAndRemoved) {
  Win32ConfigSandbox s;
  TAppSettings settings;
  settings.aboutUrl = "https://velkaro.example/";
  auto config = s.Config(settings);
  const std::string key = config->UninstallKey;
  ASSERT_EQ(key, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velkaro");
  ASSERT_TRUE(platform::RegRemoveTree(RegRoot::LocalMachine, key).ok() ||
              !*platform::RegKeyExists(RegRoot::LocalMachine, key));

  Status written = config->RegisterUninstallEntry();
  ASSERT_TRUE(written.ok()) << written.error().text;
  EXPECT_EQ(Read(key, "DisplayIcon"), s.exe);
  EXPECT_EQ(Read(key, "DisplayName"), "维卡罗装机维护工具套装");
  EXPECT_EQ(Read(key, "DisplayVersion"), "3.1.4.1");
  EXPECT_EQ(Read(key, "InstallLocation"), s.dir);
  EXPECT_EQ(Read(key, "UninstallString"), "\"" + s.exe + "\" /uninst");
  EXPECT_EQ(Read(key, "URLInfoAbout"), "https://velkaro.example/");

  // A value that differs is written again; one that differs only in case is left alone.
  ASSERT_TRUE(platform::RegWriteString(RegRoot::LocalMachine, key, "DisplayName", "old").ok());
  ASSERT_TRUE(platform::RegWriteString(RegRoot::LocalMachine, key, "DisplayIcon",
                                       ToUpperAscii(s.exe)).ok());
  ASSERT_TRUE(config->RegisterUninstallEntry().ok());
  EXPECT_EQ(Read(key, "DisplayName"), "维卡罗装机维护工具套装");
  EXPECT_EQ(Read(key, "DisplayIcon"), ToUpperAscii(s.exe));

  ASSERT_TRUE(platform::RegRemoveTree(RegRoot::LocalMachine, key).ok());
  auto gone = platform::RegKeyExists(RegRoot::LocalMachine, key);
  ASSERT_TRUE(gone.ok());
  EXPECT_FALSE(*gone);
}

TEST(AppConfigWin32, ShortcutNamesAreInTheAllUsersFolders) {
  Win32ConfigSandbox s;
  auto config = s.Config();
  const std::string desktop = platform::SpecialFolderPath(platform::kCsidlCommonDesktopDirectory);
  const std::string programs = platform::SpecialFolderPath(platform::kCsidlCommonPrograms);
  ASSERT_FALSE(desktop.empty());
  ASSERT_FALSE(programs.empty());
  EXPECT_EQ(config->DesktopShortcut, IncludeTrailingDelimiter(desktop) + "维卡罗装机维护工具套装.lnk");
  EXPECT_EQ(config->StartMenuShortcut, IncludeTrailingDelimiter(programs) + "维卡罗装机维护工具套装.lnk");
}

// The links are redirected into the sandbox through the configuration's own fields.
TEST(AppConfigWin32, ShortcutsAreWrittenCheckedAndLeftAloneWhenRight) {
  Win32ConfigSandbox s;
  auto config = s.Config();
  config->DesktopShortcut = s.root / "桌面 链接.lnk";
  config->StartMenuShortcut = s.root / "程序.lnk";
  const std::string other = s.root / "other.exe";
  test::WriteFileOrFail(other, "MZ");

  config->CheckShortcuts();
  EXPECT_FALSE(config->ShortcutsOk);  // none yet
  ASSERT_TRUE(config->CreateDesktopShortcut(s.exe).ok());
  config->CheckShortcuts();
  EXPECT_FALSE(config->ShortcutsOk);  // only one of the two
  ASSERT_TRUE(config->CreateStartMenuShortcut(other).ok());
  config->CheckShortcuts();
  EXPECT_FALSE(config->ShortcutsOk);  // the second points elsewhere
  ASSERT_TRUE(config->CreateStartMenuShortcut(s.exe).ok());
  config->CheckShortcuts();
  EXPECT_TRUE(config->ShortcutsOk);

  auto target = platform::ReadShortcutTarget(config->DesktopShortcut);
  ASSERT_TRUE(target.ok()) << target.error().text;
  EXPECT_TRUE(EqualsNoCase(*target, s.exe)) << *target;

  // A link that already points at the program (compared without regard to case) is not written
  // again: its write time stays as it was.
  auto before = platform::FileWriteTime(config->DesktopShortcut);
  ASSERT_TRUE(before.ok());
  platform::SleepMs(20);
  EXPECT_TRUE(config->CreateDesktopShortcut(ToUpperAscii(s.exe)).ok());
  auto after = platform::FileWriteTime(config->DesktopShortcut);
  ASSERT_TRUE(after.ok());
  EXPECT_EQ(*before, *after);
}

}  // namespace vk
