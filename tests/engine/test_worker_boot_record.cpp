// The worker's installer adapter checks the disk that holds the system's boot partition, as the
// disk manager finds it (in the image sandbox: the disk of class "system" with its active
// partition), not the disk the boot record was last written to.
#include <gtest/gtest.h>

#include "app/uAppConfig.h"
#include "bootmedia/uGrubInstClass.h"
#include "disk/uDiskManager.h"
#include "engine/test_work_thread_support.h"
#include "platform/FileSystem.h"
#include "support/TestSupport.h"
#include "support/media/BootToolTestSupport.h"
#include "support/media/UdTestSupport.h"

namespace vk::test {

TEST(WorkerBootRecord, IsMbrInstalledLooksAtTheSystemsBootDisk) {
  WorkerHarness h;
  platform::TempFolder dir = MakeTempFolder();
  const std::string stick = dir / "stick.img";
  const std::string system = dir / "system.img";
  MakeActivePartitionDisk(stick);
  MakeActivePartitionDisk(system);
  ScopedDisks disks(stick + "|removable|Acme Stick;" + system + "|system|Acme System");
  InstallProjectGrubinst(h.config());
  // What the worker's disk scan does: the inventory, then the partition layouts.
  ASSERT_TRUE(h.worker().DiskManager().Refresh());
  h.worker().DiskManager().ReadLayoutsAndMarkNew({});
  ASSERT_EQ(h.worker().DiskManager().BootDiskNumber(), 1);
  TGrubInstClass& grub = h.worker().GrubInst();

  // On the stick only: the system's boot disk has no boot record of the installer.
  ASSERT_TRUE(Succeeded(grub.InstallMbr(0, "grvkr", "", "", 2)));
  EXPECT_FALSE(grub.IsMbrInstalled());
  ASSERT_TRUE(Succeeded(grub.InstallMbr(1, "grvkr", "", "F8", 2)));
  EXPECT_TRUE(grub.IsMbrInstalled());
  ASSERT_TRUE(Succeeded(grub.RestoreMbr(1, "")));
  EXPECT_FALSE(grub.IsMbrInstalled());
}

}  // namespace vk::test
