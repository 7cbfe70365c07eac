// The CD boot chains booted in QEMU from ISOs that carry no boot information table: the NT6 image
// starting bootmgr, the loader image running the menu at the end of /GRLDR, the NT5 image running
// the CD's /menu.lst, the EFI loaders of
// efisys.bin running /EFI/VKR/vkr.cfg, and the stage's own failures.
#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "platform/LittleEndian.h"
#include "support/QemuRunner.h"
#include "support/TestSupport.h"
#include "tools/cdboot/CdBootFixture.h"

namespace vk::test {
namespace {

TEST(CdBootEmulated, Nt6ImageStartsBootmgrWhateverPartOfItTheFirmwareLoads) {
  auto folder = MakeTempFolder();
  const std::string root = folder / "root/";
  ASSERT_TRUE(platform::CreateDirs(root));
  CopyFileOrFail(BootFilesDir() + "etfsboot.com", root + "etfsboot.com");
  CopyFileOrFail(BootFilesDir() + "payload/bootmgr", root + "bootmgr");
  auto size = platform::FileSize(root + "etfsboot.com");
  ASSERT_TRUE(size.ok());
  // Load counts in 512-byte units: the stage's first sector only, its 2048 bytes (the count
  // ISO builders write for a no-emulation image), and the whole image.
  const std::string whole = std::to_string((*size + 511) / 512);
  for (const std::string count : {"1", "4", whole.c_str()}) {
    SCOPED_TRACE("load count " + count);
    const std::string iso = folder / ("nt6-" + count + ".iso");
    MakeIso(root, iso, {"-b", "etfsboot.com", "-no-emul-boot", "-boot-load-size", count});
    std::string log;
    EXPECT_TRUE(BootCdAndWaitFor(QemuFirmware::Bios, iso, {"VK-ISO-PAYLOAD"}, &log)) << log;
    EXPECT_EQ(log.find("VK-CDSTAGE"), std::string::npos) << log;
  }
  // The NT6 ISOs carry a UDF bridge; GRUB finds bootmgr through the ISO 9660 side beside it.
  const std::string udf = folder / "nt6-udf.iso";
  MakeUdfBridgeIso(root, udf, {"-b", "etfsboot.com", "-no-emul-boot", "-boot-load-size", "4"});
  std::string log;
  EXPECT_TRUE(BootCdAndWaitFor(QemuFirmware::Bios, udf, {"VK-ISO-PAYLOAD"}, &log)) << log;
}

// A menu of several sectors whose default is its last entry: only a loader that read the whole
// menu from sector 1024 of the file boots the payload (a default past the entries read falls back
// to the first); the other entries name a missing file.
std::string MultiSectorMenu() {
  std::string menu = "timeout 0\ndefault 40\ntitle First\nchainloader /NOTHERE.BIN\n";
  for (int i = 0; i < 39; ++i)
    menu += "title Filler entry number " + std::to_string(i) + "\nchainloader /NOTHERE.BIN\n";
  menu += "title Tail\nchainloader /cdpayload.bin\n";
  return menu;
}

TEST(CdBootEmulated, LoaderImageRunsTheWholeMenuAtTheEndOfGrldr) {
  const std::string menu = MultiSectorMenu();
  ASSERT_GT(menu.size(), 4 * 512u) << "the menu must span several sectors";
  auto folder = MakeTempFolder();
  const std::string root = folder / "root/";
  ASSERT_TRUE(platform::CreateDirs(root));
  CopyFileOrFail(BootFilesDir() + "grldr_cd.bin", root + "grldr_cd.bin");
  CopyFileOrFail(BootFilesDir() + "payload/cdpayload.bin", root + "cdpayload.bin");
  WriteFileOrFail(root + "GRLDR", StandInLoaderFile(menu));
  const std::string iso = folder / "loader.iso";
  MakeIso(root, iso, {"-b", "grldr_cd.bin", "-no-emul-boot"});
  std::string log;
  EXPECT_TRUE(BootCdAndWaitFor(QemuFirmware::Bios, iso, {"VK-LOADER-MENU", "VK-ISO-PAYLOAD"},
                               &log))
      << log;
}

TEST(CdBootEmulated, LoaderImageSaysSoWhenTheCdHasNoLoaderMenu) {
  struct Case {
    const char* what;
    bool withGrldr;
  };
  for (Case c : {Case{"no /GRLDR on the CD", false},
                 Case{"a /GRLDR that ends before sector 1024", true}}) {
    SCOPED_TRACE(c.what);
    auto folder = MakeTempFolder();
    const std::string root = folder / "root/";
    ASSERT_TRUE(platform::CreateDirs(root));
    CopyFileOrFail(BootFilesDir() + "grldr_cd.bin", root + "grldr_cd.bin");
    if (c.withGrldr) WriteFileOrFail(root + "GRLDR", std::string(1000 * 512, 'x'));
    const std::string iso = folder / "nomenu.iso";
    MakeIso(root, iso, {"-b", "grldr_cd.bin", "-no-emul-boot"});
    std::string log;
    EXPECT_TRUE(BootCdAndWaitFor(QemuFirmware::Bios, iso,
                                 {"VK-CDLOADER: no loader menu found in /GRLDR"}, &log))
        << log;
  }
}

// The NT5 image runs the menu an NT5 boot CD carries in its root, and boots a CD without one
// through the loader file's menu, as the loader image does.
TEST(CdBootEmulated, Nt5ImageRunsTheCdsMenuOrElseTheLoaderFilesMenu) {
  const struct {
    const char* what;
    const char* file;
    std::string content;
    std::vector<std::string> markers;
  } cases[] = {
      {"/menu.lst", "menu.lst", "timeout 0\ndefault 1\ntitle First\nchainloader /NOTHERE.BIN\n"
                                "title Payload\nchainloader /cdpayload.bin\n",
       {"VK-NT5CD-MENU", "VK-ISO-PAYLOAD"}},
      {"no /menu.lst, a /GRLDR", "GRLDR",
       StandInLoaderFile("timeout 0\ndefault 0\ntitle Payload\nchainloader /cdpayload.bin\n"),
       {"VK-LOADER-MENU", "VK-ISO-PAYLOAD"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto folder = MakeTempFolder();
    const std::string root = folder / "root/";
    ASSERT_TRUE(platform::CreateDirs(root));
    CopyFileOrFail(BootFilesDir() + "nt5boot.bin", root + "nt5boot.bin");
    CopyFileOrFail(BootFilesDir() + "payload/cdpayload.bin", root + "cdpayload.bin");
    WriteFileOrFail(root + c.file, c.content);
    const std::string iso = folder / "nt5.iso";
    MakeIso(root, iso, {"-b", "nt5boot.bin", "-no-emul-boot"});
    std::string log;
    EXPECT_TRUE(BootCdAndWaitFor(QemuFirmware::Bios, iso, c.markers, &log)) << log;
  }
}

TEST(CdBootEmulated, StageWithoutAPayloadSaysSoInsteadOfJumpingIntoNothing) {
  auto folder = MakeTempFolder();
  const std::string root = folder / "root/";
  ASSERT_TRUE(platform::CreateDirs(root));
  auto image = platform::ReadFileBytes(BootFilesDir() + "grldr_cd.bin");
  ASSERT_TRUE(image.ok()) << image.error().text;
  // The stage alone, as the assembler makes it without a payload: length 0 in its header.
  std::string stage = image->substr(0, 2048);
  platform::StoreLe32(reinterpret_cast<uint8_t*>(stage.data()) + 0x48, 0);
  WriteFileOrFail(root + "stage.bin", stage);
  const std::string iso = folder / "stage.iso";
  MakeIso(root, iso, {"-b", "stage.bin", "-no-emul-boot"});
  std::string log;
  EXPECT_TRUE(BootCdAndWaitFor(QemuFirmware::Bios, iso,
                               {"VK-CDSTAGE: no payload appended"}, &log))
      << log;
}

// The dual-boot form the ISO task builds: the loader image for BIOS, efisys.bin for UEFI, on
// one ISO; each firmware must reach its own chain's marker.
class CdBootDualIso : public testing::TestWithParam<QemuFirmware> {};

TEST_P(CdBootDualIso, EachFirmwareReachesItsChainsMarker) {
  auto folder = MakeTempFolder();
  const std::string root = folder / "root/";
  ASSERT_TRUE(platform::CreateDirs(root + "EFI/VKR"));
  CopyFileOrFail(BootFilesDir() + "grldr_cd.bin", root + "grldr_cd.bin");
  CopyFileOrFail(BootFilesDir() + "efisys.bin", root + "efisys.bin");
  CopyFileOrFail(BootFilesDir() + "payload/cdpayload.bin", root + "cdpayload.bin");
  CopyFileOrFail(BootFilesDir() + "payload/vkr.cfg", root + "EFI/VKR/vkr.cfg");
  WriteFileOrFail(root + "GRLDR",
                  StandInLoaderFile("timeout 0\ndefault 0\ntitle Payload\nchainloader "
                                    "/cdpayload.bin\n"));
  const std::string iso = folder / "dual.iso";
  MakeIso(root, iso, {"-b", "grldr_cd.bin", "-no-emul-boot", "-eltorito-alt-boot", "-e",
                      "efisys.bin", "-no-emul-boot"});
  const std::vector<std::string> markers =
      GetParam() == QemuFirmware::Bios ? std::vector<std::string>{"VK-LOADER-MENU", "VK-ISO-PAYLOAD"}
                                       : std::vector<std::string>{"VK-EFI-PAYLOAD"};
  std::string log;
  EXPECT_TRUE(BootCdAndWaitFor(GetParam(), iso, markers, &log)) << log;
}

INSTANTIATE_TEST_SUITE_P(Firmwares, CdBootDualIso,
                         testing::Values(QemuFirmware::Bios, QemuFirmware::Uefi64,
                                         QemuFirmware::Uefi32),
                         [](const testing::TestParamInfo<QemuFirmware>& info) {
                           switch (info.param) {
                             case QemuFirmware::Bios: return std::string("Bios");
                             case QemuFirmware::Uefi64: return std::string("Uefi64");
                             case QemuFirmware::Uefi32: return std::string("Uefi32");
                           }
                           return std::string("Unknown");
                         });

}  // namespace
}  // namespace vk::test
