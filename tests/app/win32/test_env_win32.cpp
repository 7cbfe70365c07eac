// The Windows-only behaviour of the environment helpers, against the real registry and shell
// links of the Wine prefix.
#include <gtest/gtest.h>

#include <optional>

#include "app/uEnvFunctions.h"
#include "app/uFileFunctions.h"
#include "app/uRunFunctions.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/Strings.h"
#include "support/TestSupport.h"

namespace vk {

using platform::RegRoot;

namespace {

// Exercises three helpers whose answers depend on the state of Windows: WinPE detection, reading a
// shortcut's target and running a shell command. The WinPE test holds a RegistryState for its
// whole body, then sets one sign at a time and clears it before trying the next. The shortcut test
// works in a temporary folder, and the shell test swaps one environment variable and puts it back.
// The registry changes go to the real local-machine keys, so nothing else may rely on those values
// meanwhile.
const char* const kControl = "SYSTEM\\CurrentControlSet\\Control";
const char* const kCurrentVersion = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// Puts the three WinPE registry signs into a known "installed system" state for one test and
// restores what was there before.
class RegistryState {
 public:
  // Reads the old values before overwriting them. A read that fails leaves its optional empty, and
  // the destructor uses that to choose what to restore.
  RegistryState() {
    auto date = platform::RegReadDword(RegRoot::LocalMachine, kCurrentVersion, "InstallDate");
    if (date.ok()) installDate_ = *date;
    auto options = platform::RegReadString(RegRoot::LocalMachine, kControl, "SystemStartOptions");
    if (options.ok()) startOptions_ = *options;
    // The date must not be zero here, because a zero or missing date is itself a WinPE sign.
    EXPECT_TRUE(platform::RegWriteDword(RegRoot::LocalMachine, kCurrentVersion, "InstallDate",
                                        1262304000).ok());
    (void)platform::RegRemoveValue(RegRoot::LocalMachine, kControl, "SystemStartOptions");
    (void)platform::RegRemoveTree(RegRoot::LocalMachine, std::string(kControl) + "\\MiniNT");
  }
  // Runs also when an ASSERT leaves the test early, so a half-finished step does not leave its
  // sign in the registry.
  ~RegistryState() {
    (void)platform::RegRemoveTree(RegRoot::LocalMachine, std::string(kControl) + "\\MiniNT");
    if (installDate_)
      (void)platform::RegWriteDword(RegRoot::LocalMachine, kCurrentVersion, "InstallDate", *installDate_);
    if (startOptions_)
      (void)platform::RegWriteString(RegRoot::LocalMachine, kControl, "SystemStartOptions", *startOptions_);
    else
      (void)platform::RegRemoveValue(RegRoot::LocalMachine, kControl, "SystemStartOptions");
  }

 private:
  std::optional<uint32_t> installDate_;
  std::optional<std::string> startOptions_;
};

}  // namespace

TEST(IsWinPE, EachRegistrySignAloneMakesItWinPE) {
  RegistryState state;
  ASSERT_FALSE(IsWinPE()) << "an installed system must not look like WinPE";

  // The constructor removed the MiniNT key, so this write creates it; removing the tree below
  // takes the sign away again.
  ASSERT_TRUE(platform::RegWriteString(RegRoot::LocalMachine, std::string(kControl) + "\\MiniNT",
                                       "", "").ok());
  EXPECT_TRUE(IsWinPE());
  ASSERT_TRUE(platform::RegRemoveTree(RegRoot::LocalMachine, std::string(kControl) + "\\MiniNT").ok());
  EXPECT_FALSE(IsWinPE());

  // The word is found among other options and uneven blanks. The next write keeps NOEXECUTE=OPTIN
  // and drops only MININT, which shows that MININT is what counts.
  ASSERT_TRUE(platform::RegWriteString(RegRoot::LocalMachine, kControl, "SystemStartOptions",
                                       " NOEXECUTE=OPTIN  MININT").ok());
  EXPECT_TRUE(IsWinPE());
  ASSERT_TRUE(platform::RegWriteString(RegRoot::LocalMachine, kControl, "SystemStartOptions",
                                       "NOEXECUTE=OPTIN").ok());
  EXPECT_FALSE(IsWinPE());

  // The other two signs are clear by now, so only the date can give this result. It is not set
  // back here; the destructor does that.
  ASSERT_TRUE(platform::RegWriteDword(RegRoot::LocalMachine, kCurrentVersion, "InstallDate", 0).ok());
  EXPECT_TRUE(IsWinPE());
  // A missing value counts as 0.
  ASSERT_TRUE(platform::RegRemoveValue(RegRoot::LocalMachine, kCurrentVersion, "InstallDate").ok());
  EXPECT_TRUE(IsWinPE());
}

TEST(ShortcutTarget, FallsBackFromTheX86FolderWhenTheTargetIsMissing) {
  auto dir = test::MakeTempFolder();
  const std::string x86 = dir / "Tools (x86)";
  ASSERT_TRUE(platform::CreateDirs(x86).ok());
  const std::string present = x86 + "\\维卡罗.exe";
  test::WriteFileOrFail(present, "MZ");
  // Two suffixes in different case check that each one is dropped: "Tools (x86)\Sub
  // (X86)\gone.exe" becomes "Tools\Sub\gone.exe".
  const std::string missing = x86 + "\\Sub (X86)\\gone.exe";

  const std::string lnk1 = dir / "present.lnk";
  ASSERT_TRUE(CreateShortcut(lnk1, present, "desc", -1, "", "", dir.path()));
  EXPECT_TRUE(EqualsNoCase(ShortcutTarget(lnk1), present)) << ShortcutTarget(lnk1);

  const std::string lnk2 = dir / "快捷方式.lnk";
  ASSERT_TRUE(CreateShortcut(lnk2, missing, "desc", 0, present, "/x", dir.path()));
  // This file is never created either, so the fallback path is returned without having to exist.
  const std::string expected = dir / "Tools\\Sub\\gone.exe";
  EXPECT_TRUE(EqualsNoCase(ShortcutTarget(lnk2), expected)) << ShortcutTarget(lnk2);

  EXPECT_EQ(ShortcutTarget(dir / "none.lnk"), "");
}

TEST(RunShell, UsesComspec) {
  // The command processor comes from COMSPEC: pointing it at a missing program makes the run fail.
  const std::string saved = platform::GetEnv("COMSPEC");
  ASSERT_TRUE(platform::SetEnv("COMSPEC", "C:\\nowhere\\nocmd.exe"));
  auto r = RunShell("exit 0", platform::kShowHide, kInfinite, "");
  // Restored before the checks, so that the last run uses the real command processor and shows
  // that COMSPEC caused the failure.
  platform::SetEnv("COMSPEC", saved);
  EXPECT_FALSE(r.ok());
  EXPECT_TRUE(RunShellWait("exit 0", platform::kShowHide, ""));
}

}  // namespace vk
