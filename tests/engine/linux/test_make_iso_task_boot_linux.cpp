// The ISO the task makes, read back in full with 7-Zip (the exact tree and the two El Torito
// images), and booted under SeaBIOS from its BIOS entry (the CD boot file of "Boot.7z") to the
// project's loader file that the task moved into the ISO's root, which reports reaching its menu
// on COM1.
#include <gtest/gtest.h>

#include <chrono>

#include "engine/MakeIsoTestSupport.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "support/QemuRunner.h"
#include "support/TestSupport.h"
#include "support/media/BootToolTestSupport.h"
#include "support/media/SevenZipTestSupport.h"

namespace vk::test {

TEST(MakeIsoTaskBoot, TheIsoReadsBackAndBootsToTheLoadersMenu) {
  const std::string loader = FileText(ProgramDir() + "grubinst/grldr");
  ASSERT_FALSE(loader.empty()) << "the loader file was not built";
  BuildRig rig(loader);
  const std::string target = rig.dir() + "Velkaro.iso";
  ASSERT_TRUE(rig.Run(target));
  ASSERT_EQ(rig.Error, "");

  platform::TempFolder out = MakeTempFolder();
  RunTool(platform::QuoteArgument(SevenZipForTests()) + " x -y -o" +
          platform::QuoteArgument(out.path()) + " " + platform::QuoteArgument(target));
  const std::set<std::string> expected = {
      "GRLDR",
      "EFI/BOOT/BOOTX64.EFI",
      "IVKR/GRUB/MENU.LST",
      "IVKR/GRUB/MESSAGE",
      "IVKR/Desk.jpg",
      "IVKR/IMGS/one.png",
      "IVKR/TOOLS/tool.exe",
      "IVKR/VKRRV/net/net.inf",
      // 7-Zip shows the two El Torito images: the BIOS entry and the UEFI entry.
      "[BOOT]/1-Boot-NoEmul.img",
      "[BOOT]/2-Boot-NoEmul.img",
  };
  EXPECT_EQ(FilesBelow(out.path()), expected);
  EXPECT_EQ(FileText(out / "IVKR/GRUB/MENU.LST"), "the dual-boot menu");
  EXPECT_EQ(FileText(out / "IVKR/GRUB/MESSAGE"), "the user's message");
  EXPECT_EQ(FileText(out / "GRLDR"), loader);

  QemuRunner qemu;
  Status started = qemu.Start({QemuFirmware::Bios, {"-cdrom", target, "-boot", "d"}, 256});
  ASSERT_TRUE(started.ok()) << started.error().text;
  EXPECT_TRUE(qemu.WaitFor("VK-LOADER-MENU", std::chrono::seconds(60))) << qemu.SerialLog();
}

}  // namespace vk::test
