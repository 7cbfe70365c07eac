// The stick writer's phases D, E and F and its read-back check, on an image disk partitioned by
// the project's own disk and UD tools, with small component archives made by the real 7-Zip.
// What the writer left on the stick is read back by the tests' own CD image reader inside the ISO
// images, the project's bcdedit for the boot stores, and the rig's readers of the stores and
// partitions (mtools on Linux, the project's own FAT code under Wine).
#include <gtest/gtest.h>

#include <algorithm>

#include "app/uAppConfig.h"
#include "engine/StickWriterTestSupport.h"
#include "engine/uMakeStickTexts.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "support/TestSupport.h"
#include "support/media/SevenZipTestSupport.h"
#include "support/media/UdTestSupport.h"
#include "tooling/uToolPrograms.h"

namespace vk::test {

namespace {

bool Has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The store's listing by the project's bcdedit, after writing it to a file.
std::string Listing(StickWriterRig& rig, const std::string& storeBytes) {
  auto folder = MakeTempFolder();
  const std::string store = folder / "store";
  WriteFileOrFail(store, storeBytes);
  ToolRun r = RunCommand(platform::JoinCommandLine(
      {rig.config().BinDir + ToolProgramName("bcdedit"), "/store", store, "/enum", "all", "/v"}));
  EXPECT_EQ(r.exitCode, 0u) << r.output;
  return r.output;
}

// A text as the project's bcdedit prints it, which is how the listing's bytes arrive here: in the
// system's ANSI code page, where characters that code page lacks become '?' (the descriptions'
// Chinese maker name in the Western rounds).
std::string AsPrinted(const std::string& text) { return platform::Utf8ToAnsi(text); }

// The ISO of the UD area's extended store, copied out to a file.
std::string IsoOfStick(StickWriterRig& rig, const std::string& name, platform::TempFolder& folder) {
  ReadFile iso = rig.UdFile(true, "IVKR/" + name);
  EXPECT_TRUE(iso.found) << name;
  const std::string path = folder / name;
  WriteFileOrFail(path, iso.bytes);
  return path;
}

}  // namespace

// Only the 64-bit PE: one ISO in the UD area, the EFI partition with its store and image and no
// 32-bit store; the personalisation's unchosen pictures stay off the UD area and the driver set.
TEST(StickWriter, TenPeOnlyWritesItsIsoAndItsEfiStore) {
  StickWriterRig rig;
  rig.WriteComponents({"10PE64.wim"});
  const auto others = rig.OtherDiskDigests();

  ASSERT_TRUE(rig.writer().WriteUdArea()) << rig.task().LastError();
  ASSERT_TRUE(rig.writer().WriteEfiPartition()) << rig.task().LastError();
  rig.writer().WriteDataPartition();
  EXPECT_EQ(rig.task().LastError(), "");

  // The UD area: the menu and the marker in the primary store, the rest in the extended one.
  EXPECT_EQ(rig.UdFile(false, "fb.cfg").bytes, "menu of the UD area\n");
  const std::string marker = "Ver_" + std::string(VK_TEST_PROGRAM_FILE_VERSION);
  ReadFile ver = rig.UdFile(false, "IVKR/" + marker);
  ASSERT_TRUE(ver.found) << marker;
  EXPECT_TRUE(ver.bytes.ends_with("\r\n")) << ver.bytes;
  EXPECT_EQ(std::count(ver.bytes.begin(), ver.bytes.end(), '\n'), 1) << ver.bytes;
  const auto ivkr = rig.UdNames(true, "IVKR");
  for (const char* name : {"10PEx64.iso", "ExTools.wim", "GRUB/", "IMGS/", "Desk.jpg"})
    EXPECT_TRUE(Has(ivkr, name)) << name;
  for (const char* name : {"8PEx86.iso", "03PE.iso"}) EXPECT_FALSE(Has(ivkr, name)) << name;
  EXPECT_EQ(rig.UdNames(true, ""), (std::vector<std::string>{"GRLDR", "IVKR/"}));
  EXPECT_EQ(rig.UdFile(true, "GRLDR").bytes, "the loader");
  EXPECT_EQ(rig.UdFile(true, "IVKR/Desk.jpg").bytes, "the user's desktop picture");
  EXPECT_EQ(rig.UdFile(true, "IVKR/GRUB/MENU.LST").bytes, "title the archive's menu");
  EXPECT_EQ(rig.UdNames(true, "IVKR/IMGS"), (std::vector<std::string>{"t1.jpg"}));
  EXPECT_EQ(rig.UdFile(true, "IVKR/ExTools.wim").bytes, "the extra tools image");

  // The ISO: the NT6 boot folder with the image and the prepared store.
  auto folder = MakeTempFolder();
  const std::string iso = IsoOfStick(rig, "10PEx64.iso", folder);
  EXPECT_EQ(IsoFile(iso, "winpe_x64.wim").bytes, "the PE image 10PE64.wim");
  EXPECT_EQ(IsoFile(iso, "bootmgr").bytes, "the NT6 boot manager");
  EXPECT_NE(Listing(rig, IsoFile(iso, "boot/BCD").bytes).find("prepared UD 10PE x64"),
            std::string::npos);

  // The EFI partition.
  const auto efiRoot = rig.PartitionNames(1, "");
  for (const char* name : {"boot/", "efi/"}) EXPECT_TRUE(Has(efiRoot, name)) << name;
  EXPECT_EQ(rig.PartitionFile(1, "boot/10PE64.wim").bytes, "the PE image 10PE64.wim");
  EXPECT_FALSE(rig.PartitionFile(1, "boot/8PE32.wim").found);
  EXPECT_EQ(rig.PartitionFile(1, "boot/Boot.sdi").bytes, "the ramdisk's system device image");
  EXPECT_EQ(rig.PartitionFile(1, "efi/boot/bootx64.efi").bytes, "the x64 UEFI loader");
  EXPECT_NE(Listing(rig, rig.PartitionFile(1, "efi/microsoft/boot/BCD").bytes)
                .find("prepared EFI 10PE x64"),
            std::string::npos);
  EXPECT_FALSE(rig.PartitionFile(1, "efi/microsoft/boot/B32").found);
  ReadFile mark = rig.PartitionFile(1, "EFI/IEFI.EFI");
  EXPECT_TRUE(mark.found);
  EXPECT_EQ(mark.bytes, "");
  // Other.7z's EFI folder fills the root.
  EXPECT_EQ(rig.PartitionFile(1, "tools/shellx64.efi").bytes, "the UEFI shell of the other set");

  // The data partition's label, in the code page FAT keeps it in: the system's OEM code page on
  // Windows, 936 on Linux (whose sticks are read by Chinese Windows). A code page without the
  // Chinese characters gets the Latin name instead of a failed build.
  const uint32_t codePage = platform::OemCodePage() == 65001 ? 936 : platform::OemCodePage();
  auto chinese = platform::Utf8ToCodePage(kTextStickVolumeLabel, codePage);
  EXPECT_EQ(rig.Label(0), chinese ? *chinese : std::string("VELKARO"));

  // The data partition's driver set without the unchosen wallpaper.
  EXPECT_EQ(rig.PartitionNames(0, "VKR/VKRRV"),
            (std::vector<std::string>{"disk/", "net/", "wall/"}));
  EXPECT_EQ(rig.PartitionNames(0, "VKR/VKRRV/disk"), (std::vector<std::string>{"t1.jpg"}));
  EXPECT_EQ(rig.PartitionNames(0, "VKR/VKRRV/wall"), std::vector<std::string>{});

  // The work folders are gone, and no other disk changed.
  EXPECT_FALSE(platform::DirExists(rig.config().OtherDir));
  EXPECT_EQ(rig.OtherDiskDigests(), others);
  EXPECT_TRUE(rig.writer().VerifyReadBack()) << rig.writer().VerifyReadBack().error().text;
}

}  // namespace vk::test

namespace vk::test {

// All three PE images: three ISOs (the 2003-based one in the NT5 form with its image in boot\),
// and the EFI partition with both stores and both images.
TEST(StickWriter, AllImagesWriteThreeIsosAndBothEfiStores) {
  StickWriterRig rig;
  rig.WriteComponents({"10PE64.wim", "8PE32.wim", "03PE.wim"});
  ASSERT_TRUE(rig.writer().WriteUdArea()) << rig.task().LastError();
  ASSERT_TRUE(rig.writer().WriteEfiPartition()) << rig.task().LastError();

  auto folder = MakeTempFolder();
  const std::string x86 = IsoOfStick(rig, "8PEx86.iso", folder);
  EXPECT_EQ(IsoFile(x86, "winpe_x86.wim").bytes, "the PE image 8PE32.wim");
  EXPECT_FALSE(IsoFile(x86, "winpe_x64.wim").found);
  EXPECT_NE(Listing(rig, IsoFile(x86, "boot/BCD").bytes).find("prepared UD 8PE x86"),
            std::string::npos);
  const std::string nt5 = IsoOfStick(rig, "03PE.iso", folder);
  EXPECT_EQ(IsoFile(nt5, "boot/03PE.wim").bytes, "the PE image 03PE.wim");
  EXPECT_EQ(IsoFile(nt5, "NTDETECT.COM").bytes, "the NT5 detector");

  EXPECT_EQ(rig.PartitionFile(1, "boot/8PE32.wim").bytes, "the PE image 8PE32.wim");
  EXPECT_EQ(rig.PartitionFile(1, "boot/10PE64.wim").bytes, "the PE image 10PE64.wim");
  EXPECT_NE(Listing(rig, rig.PartitionFile(1, "efi/microsoft/boot/B32").bytes)
                .find("prepared EFI 8PE x86"),
            std::string::npos);
  EXPECT_TRUE(rig.writer().VerifyReadBack()) << rig.writer().VerifyReadBack().error().text;
}

// Without the prepared stores the stores of the boot set itself are edited: the BIOS stores get
// the time-out and the integrity setting (the 32-bit one its PE entry as default, without its
// locale), the EFI stores the two menu entries with the maker's name.
TEST(StickWriter, MissingPreparedStoresAreEditedFromTheBootSet) {
  StickWriterRig rig;
  rig.WriteComponents({"10PE64.wim", "8PE32.wim"});
  auto boot = rig.BootSet();
  // The boot set's own 32-bit store, the one edited when its prepared store is missing.
  boot["UEFI/efi/microsoft/boot/B32"] =
      rig.MakeStore({"{b1ba189b-4283-4807-b257-e1a3ade3d243}"}, "EFI base x86");
  for (const char* prepared :
       {"BCD/UD_10PEx64", "BCD/UD_8PEx86", "BCD/EFI_10PEx64", "BCD/EFI_8PEx86"})
    boot.erase(prepared);
  rig.WriteArchive("Boot.7z", boot);
  ASSERT_TRUE(rig.writer().WriteUdArea()) << rig.task().LastError();
  ASSERT_TRUE(rig.writer().WriteEfiPartition()) << rig.task().LastError();

  auto folder = MakeTempFolder();
  const std::string bios64 =
      Listing(rig, IsoFile(IsoOfStick(rig, "10PEx64.iso", folder), "boot/BCD").bytes);
  EXPECT_NE(bios64.find("timeout                 0"), std::string::npos) << bios64;
  EXPECT_NE(bios64.find("nointegritychecks       Yes"), std::string::npos) << bios64;
  const std::string bios32 =
      Listing(rig, IsoFile(IsoOfStick(rig, "8PEx86.iso", folder), "boot/BCD").bytes);
  EXPECT_NE(bios32.find("default                 {1c047aba-c8fa-4a4d-9d84-e6933e246ae4}"),
            std::string::npos)
      << bios32;
  EXPECT_EQ(bios32.find("locale"), std::string::npos) << bios32;

  const std::string efi64 = Listing(rig, rig.PartitionFile(1, "efi/microsoft/boot/BCD").bytes);
  for (const char* text :
       {" [1] 维卡罗 Windows 10 PE x64", " [2] 维卡罗 Windows 10 PE x64 (1024x768)",
        "ramdisk=[boot]\\boot\\10PE64.wim,{ae5534e0-a924-466c-36b8-758539a3ee3a}",
        "\\windows\\system32\\boot\\winload.efi", "zh-CN", "graphicsresolution      1024x768",
        "nointegritychecks       Yes", "winpe                   Yes", "detecthal               Yes",
        "pae                     ForceEnable", "nx                      OptIn"})
    EXPECT_NE(efi64.find(AsPrinted(text)), std::string::npos) << text << "\n" << efi64;
  for (const char* gone : {"e2f00ef7", "1c047aba", "EFI base x64"})
    EXPECT_EQ(efi64.find(gone), std::string::npos) << gone << "\n" << efi64;
  const std::string efi32 = Listing(rig, rig.PartitionFile(1, "efi/microsoft/boot/B32").bytes);
  for (const char* text :
       {" [1] 维卡罗 Windows 8 PE x86", " [2] 维卡罗 Windows 8 PE x86 (1024x768)",
        "ramdisk=[boot]\\boot\\8PE32.wim"})
    EXPECT_NE(efi32.find(AsPrinted(text)), std::string::npos) << text << "\n" << efi32;
  for (const char* gone : {"b1ba189b", "locale"})
    EXPECT_EQ(efi32.find(gone), std::string::npos) << gone << "\n" << efi32;
}

// An ISO that cannot be built ends the phase with the ISO's name and the builder's text.
TEST(StickWriter, AnIsoThatCannotBeBuiltEndsTheBuild) {
  StickWriterRig rig;
  rig.WriteComponents({"10PE64.wim"});
  // The builder's boot sector no longer matches the hash list: the adapter refuses to run.
  WriteFileOrFail(rig.config().BinDir + "Oscdimg/etfsboot.com", "altered");
  EXPECT_FALSE(rig.writer().WriteUdArea());
  EXPECT_EQ(rig.task().LastError(), "10PEx64.iso 创建失败。\r\n\r\nFile verify error");
  EXPECT_FALSE(rig.UdFile(true, "IVKR/10PEx64.iso").found);
}

// The user's own desktop picture that cannot take the archive's place ends the phase with the
// copy's reason: a stick built on would show the archive's picture as if it were the user's.
TEST(StickWriter, AUserFileThatCannotBePutInPlaceEndsTheBuild) {
  StickWriterRig rig;
  rig.WriteComponents({"10PE64.wim"});
  auto ud = rig.UdSet();
  ud.erase("IVKR/IVKR/Desk.jpg");
  ud["IVKR/IVKR/Desk.jpg/inside"] = "a folder where the picture belongs";
  rig.WriteArchive("UD.7z", ud);
  EXPECT_FALSE(rig.writer().WriteUdArea());
  EXPECT_NE(rig.task().LastError().find("Desk.jpg"), std::string::npos) << rig.task().LastError();
  EXPECT_FALSE(rig.UdFile(true, "IVKR/10PEx64.iso").found);
}

// A stick without an EFI partition: phase E writes nothing and is no failure, and phase F skips
// the EFI copy and still writes the data partition.
TEST(StickWriter, WithoutEfiPartitionTheEfiPhaseIsSkipped) {
  StickShape shape;
  shape.efiMiB = 0;
  StickWriterRig rig(shape);
  rig.WriteComponents({"10PE64.wim"});
  ASSERT_TRUE(rig.writer().WriteUdArea()) << rig.task().LastError();
  EXPECT_TRUE(rig.writer().WriteEfiPartition());
  EXPECT_EQ(rig.task().LastError(), "");
  rig.writer().WriteDataPartition();
  EXPECT_EQ(rig.task().LastError(), "");
  // Nothing of the EFI set reached the data partition.
  for (const char* path :
       {"EFI/IEFI.EFI", "boot/10PE64.wim", "efi/boot/bootx64.efi", "EFI/tools/shellx64.efi"})
    EXPECT_FALSE(rig.PartitionFile(0, path).found) << path;
  EXPECT_TRUE(rig.PartitionFile(0, "VKR/说明.txt").found);
  for (const TWrittenFile& file : rig.writer().Written())
    EXPECT_FALSE(file.Where == TWrittenFile::Partition && file.PartitionIndex == 1) << file.Name;
  EXPECT_TRUE(rig.writer().VerifyReadBack()) << rig.writer().VerifyReadBack().error().text;
}

// The EFI phase ends the build with its reason when the boot files cannot be unpacked or the
// store cannot be edited: a stick whose EFI partition lacks its boot files must not be reported
// as made. Nothing of the EFI set is written then, the marker least of all.
TEST(StickWriter, EfiPhaseFailsWhenItsBootFilesCannotBeMade) {
  // One stick for both faults: the first leaves the EFI partition as empty as it found it.
  StickWriterRig rig;
  rig.WriteComponents({"10PE64.wim"});
  for (const std::string fault : {"the store has no template entry", "the archive is damaged"}) {
    SCOPED_TRACE(fault);
    if (fault == "the archive is damaged") {
      WriteFileOrFail(rig.config().FileDir + "Boot.7z", "not an archive");
    } else {
      auto boot = rig.BootSet();
      boot.erase("BCD/EFI_10PEx64");
      boot["UEFI/efi/microsoft/boot/BCD"] =
          rig.MakeStore({"{0A1B2C3D-1111-2222-3333-444455556666}"}, "EFI base without template");
      rig.WriteArchive("Boot.7z", boot);
    }
    EXPECT_FALSE(rig.writer().WriteEfiPartition());
    const std::string error = rig.task().LastError();
    EXPECT_EQ(error.rfind(std::string(kTextStickUefiFilesFailed) + "\r\n", 0), 0u) << error;
    EXPECT_GT(error.size(), std::string(kTextStickUefiFilesFailed).size() + 2) << error;
    for (const char* path : {"EFI/IEFI.EFI", "boot/10PE64.wim", "efi/boot/bootx64.efi"})
      EXPECT_FALSE(rig.PartitionFile(1, path).found) << path;
    rig.task().SetLastError("");
  }
}

// The read-back finds a byte changed after writing, in the UD area and in a partition, and names
// the file.
TEST(StickWriter, ReadBackNamesTheFileThatChanged) {
  const struct {
    const char* content;  // a file's content, found once on the stick
    const char* named;    // the place and name the check reports
  } cases[] = {
      {"the user's desktop picture", "UD区 IVKR\\Desk.jpg"},
      {"the VKR folder's note", "数据分区 VKR\\说明.txt"},
      {"the UEFI shell of the other set", "EFI区 tools\\shellx64.efi"},
  };
  // One stick serves every case: each changes one byte, is checked, and puts the byte back, so
  // that the next case starts from a stick that passes the check again.
  StickWriterRig rig;
  rig.WriteComponents({"10PE64.wim"});
  ASSERT_TRUE(rig.writer().WriteUdArea()) << rig.task().LastError();
  ASSERT_TRUE(rig.writer().WriteEfiPartition()) << rig.task().LastError();
  rig.writer().WriteDataPartition();
  ASSERT_EQ(rig.task().LastError(), "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    ASSERT_TRUE(rig.writer().VerifyReadBack()) << rig.writer().VerifyReadBack().error().text;
    const std::string all = platform::ReadFileBytes(rig.image()).value_or("");
    const size_t at = all.find(c.content);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(all.find(c.content, at + 1), std::string::npos) << "found twice";
    WriteImage(rig.image(), at, "T");
    Status checked = rig.writer().VerifyReadBack();
    ASSERT_FALSE(checked);
    EXPECT_TRUE(checked.error().text.starts_with(std::string("写入后校验失败：") + c.named))
        << checked.error().text;
    WriteImage(rig.image(), at, all.substr(at, 1));
  }
  EXPECT_TRUE(rig.writer().VerifyReadBack()) << rig.writer().VerifyReadBack().error().text;
}

}  // namespace vk::test
