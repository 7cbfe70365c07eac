// The sample component set the build puts beside velkaro: the program started on it passes the
// component check and every adapter's verification; a changed byte in any shipped file fails the
// check; each archive opens with the program's password and holds what the stick build, the ISO
// task and the personalisation take from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "app/uFileFunctions.h"
#include "app/uIniFile.h"
#include "bootmedia/uFbinstClass.h"
#include "bootmedia/uGrubInstClass.h"
#include "bootmedia/uOscdimgClass.h"
#include "disk/uBooticeClass.h"
#include "disk/uGDiskClass.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "support/TestSupport.h"
#include "tooling/uSevenZipClass.h"
#include "tooling/uToolPrograms.h"
#include "tools/components/SampleTree.h"

namespace vk::test {

namespace {

// One copy of the tree for the whole suite: copying the native debug tools takes a while, and
// every test leaves the copy as it found it.
class SampleTree : public ::testing::Test {
 protected:
  // gtest calls this once, before the suite's first test. The tests therefore share one
  // configuration as well as one copy: Restart in one test also replaces what config() returns in
  // the next.
  static void SetUpTestSuite() { program_ = new SampleProgram(); }
  static void TearDownTestSuite() {
    delete program_;
    program_ = nullptr;
  }
  static SampleProgram& program() { return *program_; }

  // The paths begin with the program folder, so they can go to VerifyFile as they are. EXPECT is
  // used because gtest's ASSERT macros only work in functions that return void.
  static std::vector<std::string> DataFiles() {
    std::vector<std::string> files;
    EXPECT_TRUE(ListFilesRecursive(program().root() + "Data", "*.*", files, false));
    return files;
  }

  // The entry paths of an archive of File/, with "/" between folders.
  static std::set<std::string> Entries(const std::string& archive, const std::string& password) {
    // The password is a parameter, and the slashes are unified so that one list of expected names
    // serves both platforms whichever separator the listing uses.
    TSevenZipClass sevenZip(program().config());
    auto listed = sevenZip.List(program().Data("File/" + archive), password);
    EXPECT_TRUE(listed.ok()) << archive << ": " << (listed.ok() ? "" : listed.error().text);
    std::set<std::string> paths;
    // A failed listing has already been recorded above. The empty set then makes the caller report
    // each expected name as absent instead of reading a result that is not there.
    if (!listed.ok()) return paths;
    // The entry is taken by value because its path is rewritten. Folder entries are left out, so a
    // name found in the set is a file.
    for (TArchiveEntry entry : *listed) {
      std::replace(entry.path.begin(), entry.path.end(), '\\', '/');
      if (!entry.folder) paths.insert(entry.path);
    }
    return paths;
  }

 private:
  static inline SampleProgram* program_ = nullptr;
};

// A failed read is recorded and gives an empty string. A caller that indexes into the bytes must
// check the size first.
std::string ReadOrFail(const std::string& path) {
  auto bytes = platform::ReadFileBytes(path);
  EXPECT_TRUE(bytes.ok()) << path;
  return bytes.ok() ? *bytes : std::string();
}

}  // namespace

// The file list is taken before the restart and the check, because the check may delete files.
// Taken afterwards, it would hide a deletion.
TEST_F(SampleTree, TheProgramStartedOnItPassesTheComponentCheckAndKeepsEveryFile) {
  const std::vector<std::string> before = DataFiles();
  // Without a lower bound, an empty Data folder would equal itself and the loop below would check
  // nothing.
  ASSERT_GT(before.size(), 15u);
  TAppConfig& config = program().Restart();
  EXPECT_TRUE(config.CheckComponents());
  EXPECT_FALSE(config.ComponentsIncomplete);
  // An unlisted file would have been deleted as stray: the list names every file of the tree.
  EXPECT_EQ(DataFiles(), before);
  for (const std::string& file : before) {
    // The hash list cannot hold its own digest, since writing it in would change the file, so it
    // is the one file not verified here.
    if (EqualsNoCase(file, config.HashFile)) continue;
    EXPECT_TRUE(config.VerifyFile(file)) << file;
  }
}

// The paths come from the adapters' own members rather than from literals, so an adapter that
// looks in a different place from where the build puts its tool fails here.
TEST_F(SampleTree, EachAdapterFindsAndVerifiesItsToolWhereItLooks) {
  TAppConfig& config = program().Restart();
  TFbinstClass fbinst(config);
  TGDiskClass gdisk(config);
  TBooticeClass bootice(config);
  TGrubInstClass grubinst(config, [] { return 0; });
  TOscdimgClass oscdimg(config);
  const char d = platform::PathDelim();
  const std::string tools[] = {
      fbinst.ToolPath,
      gdisk.ToolPath,
      bootice.ToolPath,
      grubinst.ToolPath,
      oscdimg.BuilderPath,
      oscdimg.EtfsbootPath,
      oscdimg.GrldrPath,
      oscdimg.EfisysPath,
      config.BinDir + ToolProgramName("bcdedit"),
      config.BinDir + "PACmd.7z",
      // The boot code the UD tool and the boot-record installer read beside themselves.
      config.BinDir + "udboot" + d + "core.img",
      config.BinDir + "grubinst-boot" + d + "mbr.bin",
  };
  for (const std::string& tool : tools) {
    EXPECT_TRUE(config.VerifyFile(tool)) << tool;
  }
  for (const char* archive : {"UD.7z", "Boot.7z", "Other.7z", "Driver.7z", "ExTools.wim"}) {
    EXPECT_TRUE(config.VerifyFile(config.FileDir + archive)) << archive;
  }
  for (const char* image : {"10PE64.wim", "8PE32.wim", "03PE.wim"}) {
    EXPECT_TRUE(config.VerifyFile(config.PEDir + image)) << image;
  }
}

// Each case damages one file, checks, and puts the original bytes back before the next, so a
// failure names one file. The checks after the damage are EXPECT, not ASSERT, so that a failed one
// still reaches the restoring write; the copy is shared with the other tests.
TEST_F(SampleTree, OneChangedByteInAShippedFileFailsTheCheckAndTheFileStays) {
  const std::string cases[] = {
      "Bin/" + ToolProgramName("fbinst"),
      "Bin/Oscdimg/etfsboot.com",
      "Bin/PACmd.7z",
      "File/UD.7z",
      "File/ExTools.wim",
      "PE/8PE32.wim",
  };
  for (const std::string& relative : cases) {
    SCOPED_TRACE(relative);
    const std::string file = program().Data(relative);
    const std::string original = ReadOrFail(file);
    // Index 600 exists only from 601 bytes up, so this must stop the test before the byte is
    // changed.
    ASSERT_GT(original.size(), 600u);
    std::string changed = original;
    // XOR with a value other than zero changes any byte, for example 0x00 to 0x5A and 0x5A to
    // 0x00. The length stays the same, so a check of sizes alone would not notice.
    changed[600] = static_cast<char>(changed[600] ^ 0x5A);
    WriteFileOrFail(file, changed);
    // The restart makes a configuration that has not yet checked anything. The next line reads the
    // flag from that same configuration, so the order of the two matters.
    EXPECT_FALSE(program().Restart().CheckComponents());
    EXPECT_TRUE(program().config().ComponentsIncomplete);
    EXPECT_EQ(ReadOrFail(file), changed) << "a damaged component is kept for the download";
    WriteFileOrFail(file, original);
    EXPECT_TRUE(program().Restart().CheckComponents()) << "the restored file verifies again";
  }
}

TEST_F(SampleTree, EachArchiveOpensWithTheProgramsPasswordAndHoldsWhatTheBuildsTake) {
  const std::string password = program().config().Settings().componentArchivePassword;
  const struct {
    const char* archive;
    std::vector<std::string> names;
  } cases[] = {
      {"UD.7z",
       {"Fbinst.menu", "MYSET", "Res.7z", "Back.jpg", "IVKR/GRLDR", "IVKR/IVKR/Desk.jpg",
        "IVKR/IVKR/GRUB/MENU.LST", "IVKR/IVKR/GRUB/MESSAGE", "IVKR/IVKR/memdisk",
        "IVKR/IVKR/IMGS/wall1.jpg", "IVKR/IVKR/IMGS/wall2.jpg"}},
      {"Boot.7z",
       {"BIOS/NT6/bootmgr", "BIOS/NT6/boot/BCD", "BIOS/NT5/menu.lst", "BIOS/NT5/boot/vkpe03.bin",
        "BCD/UD_10PEx64", "BCD/UD_8PEx86", "BCD/EFI_10PEx64", "BCD/EFI_8PEx86",
        "UEFI/efi/boot/bootx64.efi", "UEFI/efi/boot/bootia32.efi",
        "UEFI/efi/microsoft/boot/BCD", "UEFI/boot/Boot.sdi", "DUAL/IVKR/GRUB/MENU.LST",
        "DUAL/EFI/VKR/vkr.cfg", "grldr_cd.bin"}},
      {"Other.7z",
       {"EFI/VKR/README.TXT", "VKR.ico", "Icon.ini", "VKR.txt", "我的工具.ico", "我的工具.txt",
        "U盘工具/说明.txt", "硬件检测/说明.txt"}},
      {"Driver.7z", {"Net/vkrnet.inf", "Display/vkrdisp.inf", "Display/wall2.jpg"}},
  };
  // Names are compared exactly, case included, against the whole path inside the archive. Further
  // entries are allowed, except those the inner loop below rules out.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    const std::set<std::string> entries = Entries(c.archive, password);
    for (const std::string& name : c.names) {
      EXPECT_EQ(entries.count(name), 1u) << name;
    }
    // The PE images are the stick build's to add; a tree that carried them would be booted
    // instead of the chosen image.
    for (const std::string& entry : entries) {
      EXPECT_EQ(entry.find("winpe_"), std::string::npos) << entry;
    }
  }
  // Any other password is refused (the headers are encrypted too, so not even the listing opens).
  TSevenZipClass sevenZip(program().config());
  EXPECT_FALSE(sevenZip.List(program().Data("File/Boot.7z"), password + "x").ok());
}

TEST_F(SampleTree, ThePersonalisationSetHasAWallpaperItemWhosePicturesTheArchivesCarry) {
  platform::TempFolder folder = MakeTempFolder();
  const std::string root = IncludeTrailingDelimiter(folder.path());
  TSevenZipClass sevenZip(program().config());
  const std::string password = program().config().Settings().componentArchivePassword;
  Status extracted = sevenZip.Extract(program().Data("File/UD.7z"), root, TExtractFilter::Only,
                                      {"Res.7z", "MYSET"}, password);
  ASSERT_TRUE(extracted.ok()) << extracted.error().text;
  // The set has its own password; the component password does not open it.
  const std::string setPassword = program().config().Settings().personalisationSetPassword;
  // This attempt has a folder of its own, so that anything it leaves behind cannot mix with the
  // files of the real extraction into "set".
  EXPECT_FALSE(sevenZip.Extract(root + "Res.7z", root + "wrong", TExtractFilter::All, {}, password)
                   .ok());
  extracted = sevenZip.Extract(root + "Res.7z", root + "set", TExtractFilter::All, {}, setPassword);
  ASSERT_TRUE(extracted.ok()) << extracted.error().text;
  const IniDocument set = LoadIniFile(root + "set" + platform::PathDelim() + "Config.ini");
  const std::vector<std::string> items = set.Sections();
  ASSERT_GE(items.size(), 2u);
  const std::set<std::string> ud = Entries("UD.7z", password);
  const std::set<std::string> driver = Entries("Driver.7z", password);
  size_t pictures = 0;
  bool pictureInDriverSet = false;
  const IniDocument choices = LoadIniFile(root + "MYSET");
  for (const std::string& item : items) {
    SCOPED_TRACE(item);
    EXPECT_TRUE(choices.Get("Velkaro", item).has_value()) << "MYSET names every item";
    // "img" is a list separated by commas, so "a.jpg, b.jpg" gives two names once trimmed. An item
    // without the key yields no name and is skipped, which is why the pictures are counted and
    // checked after the loop.
    for (const std::string& part : Split(set.Get(item, "img").value_or(""), ',')) {
      const std::string picture = Trim(part);
      if (picture.empty()) continue;
      ++pictures;
      EXPECT_EQ(ud.count("IVKR/IVKR/IMGS/" + picture), 1u) << picture;
      for (const std::string& entry : driver) {
        // Matches a picture in a folder of the driver set by the end of its path. For
        // "Display/wall2.jpg" (17) and "wall2.jpg" (9) the comparison starts at 17 - 9 - 1 = 7,
        // the slash, so "mywall2.jpg" would not match. The size test comes first because the
        // subtraction would wrap round for a shorter entry.
        if (entry.size() > picture.size() &&
            entry.compare(entry.size() - picture.size() - 1, std::string::npos, "/" + picture) == 0)
          pictureInDriverSet = true;
      }
    }
  }
  EXPECT_GE(pictures, 3u) << "a wallpaper item with pictures and a second item";
  EXPECT_TRUE(pictureInDriverSet) << "the driver set carries a picture an item may leave out";
}

// Reads each store with the tree's own bcdedit and looks for the texts anywhere in the listing.
// This shows that an entry or value is present, not which entry a value belongs to.
TEST_F(SampleTree, TheTemplateStoresHoldTheEntriesTheStickBuildsEditsName) {
  platform::TempFolder folder = MakeTempFolder();
  const std::string root = IncludeTrailingDelimiter(folder.path());
  program().Unpack("Boot.7z", root);
  const std::string bcdedit = program().config().BinDir + ToolProgramName("bcdedit");
  // The entries are searched for by full identifier, which is why the command below passes /v:
  // without it bcdedit prints names such as {bootmgr} for the well-known ones.
  const std::string bootmgr = "{9dea862c-5cdd-4e70-acc1-f32b344d4795}";
  const std::string x64 = "{e2f00ef7-af5f-48d4-99a2-7b1c6f57e63d}";
  const std::string x86 = "{1c047aba-c8fa-4a4d-9d84-e6933e246ae4}";
  const std::string x86efi = "{b1ba189b-4283-4807-b257-e1a3ade3d243}";
  const std::string efiOptions = "{ae5534e0-a924-466c-36b8-758539a3ee3a}";
  const struct {
    const char* store;
    std::vector<std::string> texts;
  } cases[] = {
      {"BCD/UD_10PEx64", {bootmgr, x64, "ramdisk=[boot]\\winpe_x64.wim", "timeout                 0"}},
      {"BCD/UD_8PEx86", {bootmgr, x86, "ramdisk=[boot]\\winpe_x86.wim", "timeout                 0"}},
      {"BIOS/NT6/boot/BCD", {bootmgr, x64, x86}},
      {"UEFI/efi/microsoft/boot/BCD", {bootmgr, x64, x86, x86efi, efiOptions}},
      // The descriptions carry the maker's name, which the Windows tool prints in the ANSI code
      // page; the Linux test reads them in full (linux/test_sample_stores_linux.cpp).
      {"BCD/EFI_10PEx64",
       {bootmgr, x64, x86, x86efi, efiOptions, " [1] ", "Windows 10 PE x64 (1024x768)",
        "ramdisk=[boot]\\boot\\10PE64.wim", "graphicsresolution      1024x768"}},
      {"BCD/EFI_8PEx86",
       {bootmgr, x64, x86, x86efi, efiOptions, " [1] ", "Windows 8 PE x86 (1024x768)",
        "ramdisk=[boot]\\boot\\8PE32.wim", "graphicsresolution      1024x768"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.store);
    std::string store = root + c.store;
    // The table writes "/" for both platforms, while the tool is given the path with the
    // platform's own delimiter. On Linux this changes nothing.
    std::replace(store.begin(), store.end(), '/', platform::PathDelim());
    // "all" also lists entries outside the display order, which the plain listing leaves out.
    auto run = platform::RunAndCapture(platform::QuoteArgument(bcdedit) + " /store " +
                                           platform::QuoteArgument(store) + " /enum all /v",
                                       root, 1 << 20);
    ASSERT_TRUE(run.ok()) << run.error().text;
    ASSERT_EQ(run->exitCode, 0u) << run->bytes;
    for (const std::string& text : c.texts) {
      EXPECT_NE(run->bytes.find(text), std::string::npos) << text << "\n" << run->bytes;
    }
  }
}

}  // namespace vk::test
