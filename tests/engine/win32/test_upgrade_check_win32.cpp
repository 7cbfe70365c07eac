// The upgrade's read-only check of the data partition on Windows without a drive letter (the
// partitions of image disks have none on this system): CHKDSK cannot reach the partition, so a
// FAT data partition is checked by the program's own reader. A sound stick is upgraded with the
// user's file kept; a damaged one and one whose file system the reader does not know are refused
// before anything changes.
#include <gtest/gtest.h>

#include "disk/uDataPartitionCheck.h"
#include "disk/uDiskManager.h"
#include "disk/uPartitionManager.h"
#include "engine/UpgradeTestSupport.h"
#include "engine/uMakeStickTexts.h"
#include "engine/uTaskKinds.h"
#include "engine/uTaskTexts.h"
#include "engine/uUpgradeStickTask.h"
#include "engine/uUpgradeStickTexts.h"
#include "fs/fat/FatVolume.h"
#include "platform/PhysicalDisk.h"
#include "support/media/UdTestSupport.h"

namespace vk::test {

namespace {

const TPartitionInfo& DataPartition(StickTaskRig& rig) {
  const TPartitionInfo* data = rig.worker().PartitionManager().Item(StickTaskRig::kChosen, 0);
  EXPECT_TRUE(data) << "no data partition";
  static TPartitionInfo none;
  return data ? *data : none;
}

// Runs the upgrade on the test's thread, keeping an EFI partition of the branch's size.
std::unique_ptr<TTaskThread> UpgradeOnThisThread(StickTaskRig& rig) {
  TUpgradeStickParams params;
  params.Efi = true;
  params.OperationId = "0123456789abcdef0123456789abcdef";
  auto task = NewKindTask(rig, tkUpgradeStick, params);
  RunUpgradeStick(*task, rig.Parts());
  return task;
}

// Runs the upgrade (with the EFI partition) through the worker until its end was announced.
WorkerRun UpgradeThroughWorker(StickTaskRig& rig) {
  WorkerRun run;
  EXPECT_TRUE(RunThroughWorker(rig, tkUpgradeStick, [](TTaskThread& task) {
    task.ParamsAs<TUpgradeStickParams>().Efi = true;
  }, run)) << "the upgrade did not end";
  return run;
}

}  // namespace

TEST(UpgradeCheckWin32, SoundFatDataPartitionIsUpgradedWithItsFiles) {
  StickTaskRig rig;
  MakeStickLayout(rig, true);
  const TPartitionInfo data = DataPartition(rig);
  {
    auto disk = platform::PhysicalDisk::Open(StickTaskRig::kChosen, platform::DiskAccess::ReadWrite);
    ASSERT_TRUE(disk.ok());
    auto volume = bootmedia::fat::FatVolume::Open(**disk, data.Start, data.Length);
    ASSERT_TRUE(volume.ok()) << volume.error().text;
    ASSERT_TRUE((*volume)->AddBytes("用户资料/清单.txt", "the user's own file").ok());
  }
  ASSERT_TRUE(DataPartition(rig).DriveLetter.empty()) << "an image disk with a drive letter";
  const auto others = OtherDigests(rig);

  auto task = UpgradeOnThisThread(rig);
  EXPECT_EQ(task->LastError(), "");
  ASSERT_FALSE(rig.Steps.empty());
  EXPECT_EQ(rig.Steps.back(), kTextFinalStep);
  // Nothing of the upgrade keeps the stick open: the next task would wait for it for ever.
  EXPECT_FALSE(rig.worker().DiskManager().IsDiskBusy(StickTaskRig::kChosen));

  rig.Rescan();
  Result<TVolumeVerdict> after = CheckFatReadOnly(DataPartition(rig));
  ASSERT_TRUE(after.ok()) << after.error().text;
  EXPECT_TRUE(after->Clean) << after->Findings;
  auto disk = platform::PhysicalDisk::Open(StickTaskRig::kChosen, platform::DiskAccess::Read);
  ASSERT_TRUE(disk.ok());
  auto volume = bootmedia::fat::FatVolume::Open(**disk, DataPartition(rig).Start,
                                                DataPartition(rig).Length);
  ASSERT_TRUE(volume.ok()) << volume.error().text;
  auto kept = (*volume)->ReadAll("用户资料/清单.txt");
  ASSERT_TRUE(kept.ok()) << kept.error().text;
  EXPECT_EQ(*kept, "the user's own file");
  EXPECT_EQ(OtherDigests(rig), others);
}

// Through the worker as the window starts them: the upgrade with its read-back, then a restore,
// which must find the stick free again and end.
TEST(UpgradeCheckWin32, UpgradeThenRestoreThroughTheWorker) {
  StickTaskRig rig;
  MakeStickLayout(rig, true);
  WorkerRun upgrade;
  ASSERT_TRUE(RunThroughWorker(rig, tkUpgradeStick, [](TTaskThread& task) {
    task.ParamsAs<TUpgradeStickParams>().Efi = true;
    task.ParamsAs<TUpgradeStickParams>().Verify = true;
  }, upgrade));
  ASSERT_EQ(upgrade.Ended, std::vector<uint8_t>{tkUpgradeStick});
  EXPECT_EQ(upgrade.EndTexts[0], "");
  EXPECT_FALSE(rig.worker().DiskManager().IsDiskBusy(StickTaskRig::kChosen));
  WorkerRun restore;
  ASSERT_TRUE(RunThroughWorker(rig, tkRestoreStick, nullptr, restore));
  EXPECT_EQ(restore.Ended, std::vector<uint8_t>{tkRestoreStick});
  EXPECT_EQ(restore.EndTexts, std::vector<std::string>{""});
}

TEST(UpgradeCheckWin32, DamagedOrUnknownDataPartitionRefusesUnchanged) {
  StickTaskRig rig;
  MakeStickLayout(rig, false);
  const TPartitionInfo data = DataPartition(rig);
  const std::string boot = ReadImage(rig.image(StickTaskRig::kChosen), data.Start, 512);
  const uint64_t reserved = uint8_t(boot[14]) | uint64_t(uint8_t(boot[15])) << 8;

  // A cluster marked in use that no file owns, in the first table only.
  WriteImage(rig.image(StickTaskRig::kChosen), data.Start + reserved * 512 + 60000 * 4,
             std::string("\xff\xff\xff\x0f", 4));
  rig.Rescan();
  auto before = rig.Digests();
  const WorkerRun damaged = UpgradeThroughWorker(rig);
  ASSERT_EQ(damaged.Ended, std::vector<uint8_t>{tkUpgradeStick});
  EXPECT_EQ(damaged.EndTexts[0].rfind(kTextUpgradeDataNeedsRepair, 0), 0u) << damaged.EndTexts[0];
  EXPECT_NE(damaged.EndTexts[0].find("copy 2 of the allocation table differs"), std::string::npos)
      << damaged.EndTexts[0];
  EXPECT_NE(damaged.EndTexts[0].find("1 cluster is marked in use"), std::string::npos)
      << damaged.EndTexts[0];
  EXPECT_EQ(rig.Digests(), before);

  // No FAT at all: the own reader cannot check it, and CHKDSK needs a letter.
  WriteImage(rig.image(StickTaskRig::kChosen), data.Start, std::string(512, '\0'));
  rig.Rescan();
  before = rig.Digests();
  const WorkerRun unknown = UpgradeThroughWorker(rig);
  ASSERT_EQ(unknown.Ended, std::vector<uint8_t>{tkUpgradeStick});
  EXPECT_EQ(unknown.EndTexts[0].rfind(kTextUpgradeDataUncheckable, 0), 0u) << unknown.EndTexts[0];
  EXPECT_NE(unknown.EndTexts[0].find("没有盘符"), std::string::npos) << unknown.EndTexts[0];
  EXPECT_EQ(rig.Digests(), before);
}

}  // namespace vk::test
