// TGrubInstClass: the installer's command lines as the tool receives them, the judgement of its
// output, the verification of the tool, the edits of the loader file's menu and the check for an
// installed boot record on the boot disk.
#include <gtest/gtest.h>

#include "bootmedia/LoaderMenu.h"
#include "bootmedia/uGrubInstClass.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/RawFile.h"
#include "support/TestSupport.h"
#include "support/media/AdapterTestSupport.h"
#include "support/media/BootToolTestSupport.h"
#include "support/media/UdTestSupport.h"
#include "tooling/uToolPrograms.h"

namespace vk::test {

namespace {

// A program folder whose BinDir holds the stand-in as the installer, recorded in the hash list.
struct GrubInstRig {
  ProgramSandbox program;
  platform::TempFolder dir = MakeTempFolder();
  int bootDisk = -1;
  TGrubInstClass grub{program.config(), [this] { return bootDisk; }};

  explicit GrubInstRig(bool record = true) {
    program.Install(BootTool("vk_stub_tool"), program.config().BinDir,
                    ToolProgramName("grubinst"), record);
  }
};

// A loader file: binary bytes (with an early "timeout 0" that is not the menu), then the menu.
std::string LoaderBytes(const std::string& menu) {
  std::string head(4096, '\0');
  head.replace(100, 9, "timeout 0");  // inside the loader's code: must not be taken for the menu
  for (size_t i = 200; i < head.size(); i += 7) head[i] = static_cast<char>(i & 0xFF);
  return head + menu;
}

const char* const kMenu =
    "timeout 0\ndefault 0\n"
    "title Entry one\nfind --set-root /boot/PE/a.iso\nmap /boot/PE/a.iso (0xff)\n"
    "title Entry two\nchainloader /two\n"
    "title Entry three\nchainloader /three";

}  // namespace

TEST(GrubInstClass, ToolPathIsInTheProgramsBinFolder) {
  GrubInstRig rig;
  EXPECT_EQ(rig.grub.ToolPath, rig.program.config().BinDir + ToolProgramName("grubinst"));
}

// The documented command lines, and the argument vector each gives the tool.
TEST(GrubInstClass, CommandLines) {
  GrubInstRig rig;
  const std::string tool = rig.grub.ToolPath;
  const std::string save = rig.dir / "mbr.sav";
  const std::string missingSave = rig.dir / "none.sav";
  WriteFileOrFail(save, "");
  struct Case {
    std::string actual, expected;
  } cases[] = {
      // Without hot key and without an existing save file nothing stands between the time-out
      // and the boot-file option, nor between the loader's name and the disk.
      {rig.grub.InstallCommandLine(1, "C:\\grvkr", missingSave, "", 5),
       "\"" + tool + "\" --mbr-disable-floppy --boot-prevmbr-first --time-out=5 --boot-file=grvkr (hd1) --skip-mbr-test"},
      {rig.grub.InstallCommandLine(0, "/mnt/sys/grvkr", save, "F7", 3),
       "\"" + tool + "\" --mbr-disable-floppy --boot-prevmbr-first --time-out=3 --hot-key=F7 --key-name=\"<F7>\" --boot-file=grvkr --save=\"" + save + "\" (hd0) --skip-mbr-test"},
      {rig.grub.InstallCommandLine(2, "grvkr", "", "F12", 255),
       "\"" + tool + "\" --mbr-disable-floppy --boot-prevmbr-first --time-out=255 --hot-key=F12 --key-name=\"<F12>\" --boot-file=grvkr (hd2) --skip-mbr-test"},
      {rig.grub.RestoreCommandLine(1, save), "\"" + tool + "\" --restore=\"" + save + "\" (hd1)"},
      {rig.grub.RestoreCommandLine(1, missingSave), "\"" + tool + "\" --restore-prevmbr (hd1)"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST(GrubInstClass, TheToolReceivesTheArgumentsOfTheCommandLine) {
  GrubInstRig rig;
  const std::string save = rig.dir / "saved mbr.sav";  // a blank in the path must stay one argument
  WriteFileOrFail(save, "");
  StubAnswer stub(rig.dir.path(), "");
  ASSERT_TRUE(Succeeded(rig.grub.InstallMbr(1, rig.dir / "grvkr", save, "F7", 4)));
  ASSERT_TRUE(Succeeded(rig.grub.RestoreMbr(1, save)));
  ASSERT_TRUE(Succeeded(rig.grub.RestoreMbr(1, rig.dir / "gone.sav")));
  const auto runs = stub.Runs();
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0], (std::vector<std::string>{"--mbr-disable-floppy", "--boot-prevmbr-first",
                                               "--time-out=4", "--hot-key=F7", "--key-name=<F7>",
                                               "--boot-file=grvkr", "--save=" + save, "(hd1)",
                                               "--skip-mbr-test"}));
  EXPECT_EQ(runs[1], (std::vector<std::string>{"--restore=" + save, "(hd1)"}));
  EXPECT_EQ(runs[2], (std::vector<std::string>{"--restore-prevmbr", "(hd1)"}));
}

// Any output is a failure and becomes the error's text, whatever the exit code; a tool that does
// not verify is not run at all.
TEST(GrubInstClass, OutputIsTheFailure) {
  GrubInstRig rig;
  {
    StubAnswer stub(rig.dir.path(), "grubinst: disk (hd1) is held by another program");
    const std::string notInstalled = FailureText(rig.grub.InstallMbr(1, "grvkr", "", "", 0));
    EXPECT_NE(notInstalled.find("held by another program"), std::string::npos) << notInstalled;
    const std::string notRestored = FailureText(rig.grub.RestoreMbr(1, ""));
    EXPECT_NE(notRestored.find("held by another program"), std::string::npos) << notRestored;
  }
  {
    StubAnswer stub(rig.dir.path(), "", 0);
    EXPECT_TRUE(Succeeded(rig.grub.RestoreMbr(1, "")));
  }
  GrubInstRig unverified(false);
  StubAnswer stub(unverified.dir.path(), "");
  EXPECT_EQ(FailureText(unverified.grub.InstallMbr(0, "grvkr", "", "", 0)), kFileVerifyError);
  EXPECT_TRUE(stub.Runs().empty());
}

// The menu edits' edge cases, on a loader file with a binary head.
TEST(GrubInstClass, MenuEdits) {
  struct Case {
    const char* what;
    std::string menu;
    std::function<Status(TGrubInstClass&, const std::string&)> edit;
    std::string expected;  // the menu after the edit
  } cases[] = {
      {"remove entry 2 of 3", kMenu,
       [](TGrubInstClass& g, const std::string& f) { return g.RemoveMenuEntry(f, 2); },
       "timeout 0\ndefault 0\n"
       "title Entry one\nfind --set-root /boot/PE/a.iso\nmap /boot/PE/a.iso (0xff)\n"
       "title Entry three\nchainloader /three"},
      {"remove entry 1", kMenu,
       [](TGrubInstClass& g, const std::string& f) { return g.RemoveMenuEntry(f, 1); },
       "timeout 0\ndefault 0\n"
       "title Entry two\nchainloader /two\n"
       "title Entry three\nchainloader /three"},
      {"remove the last entry, title in another case and indented", 
       "timeout 0\n  TITLE One\nx\n\tTitle Two\ny\n",
       [](TGrubInstClass& g, const std::string& f) { return g.RemoveMenuEntry(f, 2); },
       "timeout 0\n  TITLE One\nx"},
      {"a password for entry 1", kMenu,
       [](TGrubInstClass& g, const std::string& f) { return g.AddMenuPassword(f, "s3cret", 1); },
       "timeout 0\npassword=s3cret\ndefault 0\n"
       "title Entry one\n\tpassword=s3cret\nfind --set-root /boot/PE/a.iso\nmap /boot/PE/a.iso (0xff)\n"
       "title Entry two\nchainloader /two\n"
       "title Entry three\nchainloader /three"},
      {"a password for entry 3", kMenu,
       [](TGrubInstClass& g, const std::string& f) { return g.AddMenuPassword(f, "pw", 3); },
       "timeout 0\npassword=pw\ndefault 0\n"
       "title Entry one\nfind --set-root /boot/PE/a.iso\nmap /boot/PE/a.iso (0xff)\n"
       "title Entry two\nchainloader /two\n"
       "title Entry three\n\tpassword=pw\nchainloader /three"},
      // Two "timeout 0" in the menu text: the last one starts the menu, what is before it stays.
      {"edited from the last \"timeout 0\"", "timeout 0\ntitle Old\nchainloader /old\n" + std::string(kMenu),
       [](TGrubInstClass& g, const std::string& f) { return g.RemoveMenuEntry(f, 1); },
       "timeout 0\ndefault 0\n"
       "title Entry two\nchainloader /two\n"
       "title Entry three\nchainloader /three"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GrubInstRig rig;
    const std::string file = rig.dir / "grldr";
    const std::string before = LoaderBytes(c.menu);
    WriteFileOrFail(file, before);
    ASSERT_TRUE(Succeeded(c.edit(rig.grub, file)));
    auto after = platform::ReadFileBytes(file);
    ASSERT_TRUE(after.ok());
    // The head up to the menu's start (the last "timeout 0") is untouched; the file ends with
    // the new menu.
    const size_t start = before.rfind("timeout 0");
    EXPECT_EQ(after->substr(0, start), before.substr(0, start));
    EXPECT_EQ(after->substr(start), c.expected);
  }
}

// An edit that cannot be made leaves the file exactly as it was and says why.
TEST(GrubInstClass, MenuEditsThatCannotBeMade) {
  struct Case {
    const char* what;
    std::string bytes;
    std::function<Status(TGrubInstClass&, const std::string&)> edit;
  } cases[] = {
      {"no \"timeout 0\" at all", std::string(2048, 'x') + "timeout 5\ntitle A\nboot",
       [](TGrubInstClass& g, const std::string& f) { return g.RemoveMenuEntry(f, 1); }},
      {"no \"timeout 0\" for a password", "timeout 1\ntitle A\nboot",
       [](TGrubInstClass& g, const std::string& f) { return g.AddMenuPassword(f, "pw", 1); }},
      {"\"timeout 0\" cut short at the end", std::string(600, 'y') + "timeout ",
       [](TGrubInstClass& g, const std::string& f) { return g.RemoveMenuEntry(f, 1); }},
      {"a password for an entry the menu does not have", LoaderBytes(kMenu),
       [](TGrubInstClass& g, const std::string& f) { return g.AddMenuPassword(f, "pw", 4); }},
      {"an empty file", "",
       [](TGrubInstClass& g, const std::string& f) { return g.AddMenuPassword(f, "pw", 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GrubInstRig rig;
    const std::string file = rig.dir / "grldr";
    WriteFileOrFail(file, c.bytes);
    Status edited = c.edit(rig.grub, file);
    ASSERT_FALSE(edited.ok());
    EXPECT_FALSE(edited.error().text.empty());
    auto after = platform::ReadFileBytes(file);
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(*after, c.bytes);
  }
  GrubInstRig rig;
  Status removed = rig.grub.RemoveMenuEntry(rig.dir / "missing", 1);
  ASSERT_FALSE(removed.ok());
  EXPECT_FALSE(removed.error().text.empty());
}

// The installed boot record is recognised by its texts within the first 2560 bytes of the boot
// disk (a sandbox image), in any letter case.
TEST(GrubInstClass, IsMbrInstalled) {
  struct Case {
    const char* what;
    size_t offset;
    std::string text;
    bool installed;
  } cases[] = {
      {"the helper message in the MBR", 300, "Missing MBR-helper.", true},
      {"the helper message in sector 4, other case", 4 * 512 + 20, "missing mbr-HELPER.", true},
      {"the loader message", 1024, "No GRVKR", true},
      {"the helper message past the first 2560 bytes", 2560, "Missing MBR-helper.", false},
      {"the helper message cut at 2560 bytes", 2550, "Missing MBR-helper.", false},
      {"another loader's name", 700, "No grldr", false},
      {"nothing", 0, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GrubInstRig rig;
    const std::string image = rig.dir / "system.img";
    MakeSparseImage(image, 8 << 20);
    {
      auto f = platform::RawFile::Open(image, platform::RawFile::Mode::ReadWrite);
      ASSERT_TRUE(f.ok());
      ASSERT_TRUE((*f)->WriteAt(c.offset, c.text.data(), c.text.size()).ok());
    }
    ScopedDisks disks(image + "|system|Velkaro System");
    rig.bootDisk = 0;
    EXPECT_EQ(rig.grub.IsMbrInstalled(), c.installed);
  }
  // A boot disk that is not there, or none at all, counts as not installed.
  GrubInstRig rig;
  ScopedDisks disks(rig.dir / "absent.img");
  rig.bootDisk = 0;
  EXPECT_FALSE(rig.grub.IsMbrInstalled());
  rig.bootDisk = -1;
  EXPECT_FALSE(rig.grub.IsMbrInstalled());
}

TEST(LoaderMenu, FindsTheLastMark) {
  EXPECT_EQ(FindLoaderMenu("abc timeout 0 x timeout 0\n"), 16u);
  EXPECT_EQ(FindLoaderMenu("timeout 0"), 0u);
  EXPECT_EQ(FindLoaderMenu("timeout 00"), 0u);
  EXPECT_FALSE(FindLoaderMenu("Timeout 0").has_value());
  EXPECT_FALSE(FindLoaderMenu("").has_value());
}

namespace {


std::string DiskHead(const std::string& image, size_t bytes) {
  return FileText(image).substr(0, bytes);
}

// A program folder with the project's installer and its boot code in BinDir, and a system disk.
struct ToolRig {
  ProgramSandbox program;
  platform::TempFolder dir = MakeTempFolder();
  std::string image = dir / "system.img";
  std::unique_ptr<ScopedDisks> disks;
  TGrubInstClass grub{program.config(), [] { return 0; }};

  ToolRig() {
    InstallProjectGrubinst(program.config());
    MakeActivePartitionDisk(image);
    disks = std::make_unique<ScopedDisks>(image + "|system|Velkaro System");
  }
};

}  // namespace

// The installer's real runs through the adapter: an install with hot key and save file and its
// restore from that file, an install without both and its restore from the kept record.
TEST(GrubInstClass, InstallAndRestoreWithTheProjectsTool) {
  ToolRig rig;
  const std::string before = DiskHead(rig.image, 2048 * 512);
  const std::string save = rig.dir / "mbr.sav";
  WriteFileOrFail(save, "");  // the caller makes the file; the tool fills it
  ASSERT_TRUE(Succeeded(rig.grub.InstallMbr(0, "C:\\grvkr", save, "F7", 5)));
  const std::string installed = DiskHead(rig.image, 2048 * 512);
  EXPECT_NE(installed.substr(0, 440), before.substr(0, 440));
  EXPECT_EQ(installed.substr(440, 72), before.substr(440, 72));
  EXPECT_TRUE(rig.grub.IsMbrInstalled());
  ASSERT_TRUE(Succeeded(rig.grub.RestoreMbr(0, save)));
  EXPECT_TRUE(DiskHead(rig.image, 2048 * 512) == before) << "the restore is not byte-exact";
  EXPECT_FALSE(rig.grub.IsMbrInstalled());

  const std::string missingSave = rig.dir / "none.sav";
  ASSERT_TRUE(Succeeded(rig.grub.InstallMbr(0, "grvkr", missingSave, "", 0)));
  EXPECT_FALSE(platform::PathExists(missingSave));
  EXPECT_TRUE(rig.grub.IsMbrInstalled());
  ASSERT_TRUE(Succeeded(rig.grub.RestoreMbr(0, missingSave)));
  EXPECT_EQ(DiskHead(rig.image, 512), before.substr(0, 512));
  EXPECT_FALSE(rig.grub.IsMbrInstalled());
}

// The tool's refusals reach the error's text as its output; the disk is unchanged.
TEST(GrubInstClass, TheProjectsToolRefusing) {
  ToolRig rig;
  const std::string before = DiskHead(rig.image, 2048 * 512);
  const std::string notInstalled = FailureText(rig.grub.InstallMbr(7, "grvkr", "", "", 3));
  EXPECT_NE(notInstalled.find("error"), std::string::npos) << notInstalled;
  // A save file that is not one of the tool's is refused on restore.
  const std::string bogus = rig.dir / "bogus.sav";
  WriteFileOrFail(bogus, std::string(4096, 'x'));
  Status restored = rig.grub.RestoreMbr(0, bogus);
  ASSERT_FALSE(restored.ok());
  EXPECT_FALSE(restored.error().text.empty());
  EXPECT_TRUE(DiskHead(rig.image, 2048 * 512) == before);
}

// The menu edits on the project's loader file keep the menu where the loader reads it (sector
// 1024) and leave everything in front of it as it was.
TEST(GrubInstClass, MenuEditsOnTheProjectsLoader) {
  GrubInstRig rig;
  const std::string file = rig.dir / "grldr";
  const std::string original = FileText(ProgramDir() + "grubinst" + platform::PathDelim() + "grldr");
  ASSERT_GT(original.size(), 524288u) << "the loader file was not built";
  ASSERT_EQ(original.rfind("timeout 0"), 524288u);
  WriteFileOrFail(file, original);
  ASSERT_TRUE(Succeeded(rig.grub.RemoveMenuEntry(file, 2)));
  ASSERT_TRUE(Succeeded(rig.grub.AddMenuPassword(file, "pw", 1)));
  const std::string edited = FileText(file);
  EXPECT_EQ(edited.substr(0, 524288), original.substr(0, 524288));
  const std::string menu = edited.substr(524288);
  EXPECT_TRUE(menu.starts_with("timeout 0\npassword=pw\n")) << menu;
  EXPECT_NE(menu.find("title Velkaro PE\n\tpassword=pw\n"), std::string::npos) << menu;
  // Entry 2 is the 2003 PE's; the entries after it stay.
  EXPECT_EQ(menu.find("(2003, boot.ini)"), std::string::npos) << menu;
  EXPECT_NE(menu.find("title Previous system"), std::string::npos) << menu;
  EXPECT_NE(menu.find("title Restart"), std::string::npos) << menu;
}

}  // namespace vk::test
