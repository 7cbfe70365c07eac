// The restore of a stick (tkRestoreStick) through the worker, on the chosen one of three image
// disks: a stick the program made becomes one partition with a file system over the disk, the UD
// tool no longer finds its area, the steps and the end are those of the restore; a stick whose UD
// tool answers "fb mbr not initialized" goes straight to the partition tool. No other disk
// changes.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/UpgradeTestSupport.h"
#include "engine/uMakeStickTexts.h"
#include "engine/uTaskKinds.h"
#include "engine/uTaskTexts.h"
#include "fs/fat/FatVolume.h"
#include "platform/PhysicalDisk.h"
#include "support/media/UdTestSupport.h"
#include "tooling/uToolPrograms.h"

namespace vk::test {

namespace {

const std::vector<std::string> kRestoreSteps = {kTextStickChecking, kTextStickPreparing,
                                                kTextStickRestoring, kTextStickFinalCheck,
                                                kTextFinalStep};

// The stick after a restore: one FAT32 partition in the first slot from the first MiB to the
// end of the disk, the other slots empty, and a file system the project's FAT code opens.
void ExpectOnePartitionOverDisk(StickTaskRig& rig, uint64_t diskBytes) {
  const StickTaskRig::Slot first = rig.MbrSlot(StickTaskRig::kChosen, 0);
  EXPECT_TRUE(first.type == 0x0B || first.type == 0x0C) << int(first.type);
  EXPECT_EQ(first.start, 2048u);
  EXPECT_GE((uint64_t{first.start} + first.count) * 512 + kStickMiB, diskBytes);
  for (int slot = 1; slot < 4; ++slot)
    EXPECT_EQ(rig.MbrSlot(StickTaskRig::kChosen, slot).type, 0) << "slot " << slot;
  auto disk = platform::PhysicalDisk::Open(StickTaskRig::kChosen, platform::DiskAccess::Read);
  ASSERT_TRUE(disk.ok());
  auto fat = bootmedia::fat::FatVolume::Open(**disk, uint64_t{first.start} * 512,
                                             uint64_t{first.count} * 512);
  EXPECT_TRUE(fat.ok()) << (fat.ok() ? "" : fat.error().text);
}

}  // namespace

// A stick made with its EFI partition is restored: the restore's steps in order, "完成" last, no
// end text (the page shows "还原U盘空间成功！"), one partition over the disk, no UD area.
TEST(RestoreStick, MadeStickBecomesOnePartition) {
  StickTaskRig rig;
  MakeStickLayout(rig, true);
  const auto others = OtherDigests(rig);
  ASSERT_NE(RunFbinst("(hd1) info").output.find("primary data"), std::string::npos)
      << "the made stick has no UD area";

  WorkerRun run;
  ASSERT_TRUE(RunThroughWorker(rig, tkRestoreStick, nullptr, run));
  EXPECT_EQ(run.Ended, std::vector<uint8_t>{tkRestoreStick});
  EXPECT_EQ(run.EndTexts, std::vector<std::string>{""});
  EXPECT_EQ(rig.Steps, kRestoreSteps);
  ExpectOnePartitionOverDisk(rig, 256 * kStickMiB);
  const ToolRun info = RunFbinst("(hd1) info");
  EXPECT_NE(info.output.find("fb mbr not initialized"), std::string::npos) << info.output;
  EXPECT_EQ(OtherDigests(rig), others);
}

// The UD tool answers "fb mbr not initialized": the stick counts as cleared, the raw UD format is
// not run, and the partition tool initialises the disk; the final check gives it its partition.
TEST(RestoreStick, NoUdAreaGoesStraightToPartitionTool) {
  StickTaskRig rig;
  MakeStickLayout(rig, false);
  const auto others = OtherDigests(rig);
  rig.UseStub(ToolProgramName("fbinst"));
  StubAnswer stub(rig.dir(), "fb mbr not initialized", 1);

  WorkerRun run;
  ASSERT_TRUE(RunThroughWorker(rig, tkRestoreStick, nullptr, run));
  EXPECT_EQ(run.EndTexts, std::vector<std::string>{""});
  EXPECT_EQ(rig.Steps, kRestoreSteps);
  const auto runs = stub.Runs();
  ASSERT_FALSE(runs.empty()) << "the UD tool was not asked";
  for (const auto& r : runs) {
    EXPECT_EQ(std::count(r.begin(), r.end(), "format"), 0) << "a UD format ran";
    EXPECT_EQ(std::count(r.begin(), r.end(), "--raw"), 0) << "a raw UD format ran";
  }
  // The UD tool's area is still there (the stand-in did not clear it), but the partition tool's
  // initialisation and the final check left one partition over the disk.
  ExpectOnePartitionOverDisk(rig, 256 * kStickMiB);
  EXPECT_EQ(OtherDigests(rig), others);
}

}  // namespace vk::test
