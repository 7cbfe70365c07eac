// tkMakeIso with the project's builder and boot files, on both systems: the ISO it makes holds the
// dual-boot set, the loader, the user's personalised files and the driver set, but keeps the
// dual-boot menu; without the PE images none of them is there. The image is read from its bytes
// (the Windows test 7-Zip reads no ISO); linux/ reads it back in full and boots it.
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

namespace vk::test {

TEST(MakeIsoTaskBuild, TheIsoHoldsThePersonalisedFilesAndTheDrivers) {
  BuildRig rig("loader\ntimeout 0\n");
  const std::string target = rig.dir() + "Velkaro.iso";
  ASSERT_TRUE(rig.Run(target));
  ASSERT_EQ(rig.Error, "");
  EXPECT_EQ(rig.Steps.back(), kTextFinalStep);
  const std::string image = FileText(target);
  ASSERT_TRUE(IsIso9660(image));
  EXPECT_TRUE(HasElToritoRecord(image));
  // The names of the tree (Joliet) and the contents of the files that tell the sources apart.
  for (const char* name : {"GRLDR", "BOOTX64.EFI", "MENU.LST", "MESSAGE", "Desk.jpg", "one.png",
                           "tool.exe", "VKRRV", "net.inf"})
    EXPECT_TRUE(HasJolietName(image, name)) << name;
  EXPECT_NE(image.find("the dual-boot menu"), std::string::npos);
  EXPECT_EQ(image.find("the user's menu"), std::string::npos);
  EXPECT_EQ(image.find("the stick's menu"), std::string::npos);
  EXPECT_NE(image.find("the user's message"), std::string::npos);
  EXPECT_NE(image.find("a personalised tool"), std::string::npos);
  EXPECT_NE(image.find("driver"), std::string::npos);
  // Without the PE images there are none in the set.
  for (const char* name : {"03PE.iso", "VKR64.wim", "ExTools.wim"})
    EXPECT_FALSE(HasJolietName(image, name)) << name;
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
  const std::string image = FileText(target);
  for (const char* name : {"03PE.iso", "VKR64.wim", "ExTools.wim"})
    EXPECT_TRUE(HasJolietName(image, name)) << name;
  EXPECT_NE(image.find(std::string(200000, 's')), std::string::npos);
}

}  // namespace vk::test
