// tkMakeIso with the project's builder and boot files: the ISO it makes holds the dual-boot set,
// the loader in its root, the user's personalised files and the driver set, but keeps the
// dual-boot menu; without the PE images none of them is there. On Linux the ISO also boots under
// SeaBIOS from its El Torito entry to the loader's menu.
#include <gtest/gtest.h>

#include "app/uAppConfig.h"
#include "bootmedia/uOscdimgClass.h"
#include "engine/MakeIsoTestSupport.h"
#include "engine/uMakeIsoTask.h"
#include "engine/uTaskTexts.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "support/TestSupport.h"
#include "support/media/BootToolTestSupport.h"
#include "support/media/SevenZipTestSupport.h"

namespace vk::test {

namespace {

std::string BuildFolder() {
  return ProgramDir() + "boottools" + platform::PathDelim() + "Oscdimg" + platform::PathDelim();
}

// The task's rig with the project's builder, its boot files and the real CD boot file in
// "Boot.7z"; `loader` is the GRLDR of "UD.7z".
struct BuildRig : IsoTaskRig {
  explicit BuildRig(const std::string& loader)
      : IsoTaskRig(BuildFolder() + OscdimgProgramName(), BuildFolder()) {
    auto ud = SampleUd();
    ud["IVKR/GRLDR"] = loader;
    WriteUd(ud);
    auto boot = SampleBoot();
    boot["grldr_cd.bin"] = FileText(ProgramDir() + "boottools" + platform::PathDelim() + "grldr_cd.bin");
    WriteBoot(boot);
    WriteDriver({{"net/net.inf", "driver"}});
    WriteCustom("MESSAGE", "the user's message");
    WriteCustom("MENU.LST", "the user's menu");
  }
};

}  // namespace

TEST(MakeIsoTaskBuild, TheIsoHoldsThePersonalisedFilesAndTheDrivers) {
  BuildRig rig("loader\ntimeout 0\n");
  const std::string target = rig.dir() + "Velkaro.iso";
  ASSERT_TRUE(rig.Run(target));
  ASSERT_EQ(rig.Error, "");
  EXPECT_EQ(rig.Steps.back(), kTextFinalStep);
  ASSERT_TRUE(platform::FileExists(target));
  // 7-Zip reads the ISO back into a folder.
  platform::TempFolder out = MakeTempFolder();
  RunTool(platform::QuoteArgument(SevenZipForTests()) + " x -y -o" +
          platform::QuoteArgument(out.path()) + " " + platform::QuoteArgument(target));
  const std::set<std::string> files = FilesBelow(out.path());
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
  EXPECT_EQ(files, expected);
  const char d = platform::PathDelim();
  EXPECT_EQ(FileText(out / (std::string("IVKR") + d + "GRUB" + d + "MENU.LST")), "the dual-boot menu");
  EXPECT_EQ(FileText(out / (std::string("IVKR") + d + "GRUB" + d + "MESSAGE")), "the user's message");
  EXPECT_EQ(FileText(out / "GRLDR"), "loader\ntimeout 0\n");
  // The work folder is gone.
  auto left = platform::ListDir(rig.config().TempDir);
  EXPECT_TRUE(!left || left->empty());
}

// With both PE images the 2003-based PE's ISO and the 64-bit image join the set.
TEST(MakeIsoTaskBuild, WithThePeImages) {
  BuildRig rig("loader\ntimeout 0\n");
  rig.WriteData(rig.config().PEDir + "03PE.wim", std::string(100000, 'n'));
  rig.WriteData(rig.config().PEDir + "10PE64.wim", std::string(200000, 's'));
  rig.WriteData(rig.config().ExToolsWim, "tools image");
  const std::string target = rig.dir() + "Velkaro.iso";
  ASSERT_TRUE(rig.Run(target));
  ASSERT_EQ(rig.Error, "");
  platform::TempFolder out = MakeTempFolder();
  RunTool(platform::QuoteArgument(SevenZipForTests()) + " x -y -o" +
          platform::QuoteArgument(out.path()) + " " + platform::QuoteArgument(target));
  const std::set<std::string> files = FilesBelow(out.path());
  for (const char* name : {"IVKR/03PE.iso", "IVKR/VKR64.wim", "IVKR/ExTools.wim"})
    EXPECT_TRUE(files.count(name)) << name;
  EXPECT_EQ(FileText(out / (std::string("IVKR") + platform::PathDelim() + "VKR64.wim")),
            std::string(200000, 's'));
}

}  // namespace vk::test
