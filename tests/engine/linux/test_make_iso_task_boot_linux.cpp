// The ISO the task makes boots under SeaBIOS from its El Torito entry (the CD boot file of
// "Boot.7z") to the project's loader file that the task moved into the ISO's root, which reports
// reaching its menu on COM1.
#include <gtest/gtest.h>

#include <chrono>

#include "engine/MakeIsoTestSupport.h"
#include "bootmedia/uOscdimgClass.h"
#include "platform/FileSystem.h"
#include "support/QemuRunner.h"
#include "support/TestSupport.h"
#include "support/media/BootToolTestSupport.h"

namespace vk::test {

TEST(MakeIsoTaskBoot, TheIsoBootsToTheLoadersMenu) {
  const std::string tools = ProgramDir() + "boottools/";
  const std::string loader = FileText(ProgramDir() + "grubinst/grldr");
  ASSERT_FALSE(loader.empty()) << "the loader file was not built";
  IsoTaskRig rig(tools + "Oscdimg/" + OscdimgProgramName(), tools + "Oscdimg/");
  auto ud = SampleUd();
  ud["IVKR/GRLDR"] = loader;
  rig.WriteUd(ud);
  auto boot = SampleBoot();
  boot["grldr_cd.bin"] = FileText(tools + "grldr_cd.bin");
  rig.WriteBoot(boot);
  const std::string target = rig.dir() + "Velkaro.iso";
  ASSERT_TRUE(rig.Run(target));
  ASSERT_EQ(rig.Error, "");

  QemuRunner qemu;
  Status started = qemu.Start({QemuFirmware::Bios, {"-cdrom", target, "-boot", "d"}, 256});
  ASSERT_TRUE(started.ok()) << started.error().text;
  EXPECT_TRUE(qemu.WaitFor("VK-LOADER-MENU", std::chrono::seconds(60))) << qemu.SerialLog();
}

}  // namespace vk::test
