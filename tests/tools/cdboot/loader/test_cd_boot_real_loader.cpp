// The loader CD image with the project's real loader file as /GRLDR: its default menu entry boots
// the ISO /boot/PE.iso through the syslinux memdisk the loader carries, and that ISO's own boot
// image prints the marker.
// Built only where the build makes the loader file.
#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "support/TestSupport.h"
#include "tools/cdboot/CdBootFixture.h"

namespace vk::test {
namespace {

TEST(CdBootRealLoader, DefaultMenuBootsThePeIsoFromTheCd) {
  auto folder = MakeTempFolder();
  // The ISO the default entry boots: the CD payload as its no-emulation boot image.
  const std::string pe = folder / "pe/";
  ASSERT_TRUE(platform::CreateDirs(pe));
  CopyFileOrFail(BootFilesDir() + "payload/cdpayload.bin", pe + "cdpayload.bin");
  const std::string root = folder / "root/";
  ASSERT_TRUE(platform::CreateDirs(root + "boot"));
  MakeIso(pe, root + "boot/PE.iso", {"-b", "cdpayload.bin", "-no-emul-boot"});
  CopyFileOrFail(BootFilesDir() + "grldr", root + "GRLDR");
  CopyFileOrFail(BootFilesDir() + "grldr_cd.bin", root + "grldr_cd.bin");
  const std::string iso = folder / "cd.iso";
  MakeIso(root, iso, {"-J", "-b", "grldr_cd.bin", "-no-emul-boot"});
  std::string log;
  EXPECT_TRUE(BootCdAndWaitFor(QemuFirmware::Bios, iso, {"VK-LOADER-MENU", "VK-ISO-PAYLOAD"},
                               &log))
      << log;
}

}  // namespace
}  // namespace vk::test
