// The restore of a stick (tkRestoreStick) through the worker, on the chosen one of three image
// disks, natively and under Wine: a stick the program made becomes one partition with a file
// system over the disk, the UD tool no longer finds its area, the steps and the end are those of
// the restore, and no other disk changes. (A stick whose UD tool answers "fb mbr not initialized"
// is in linux/test_restore_stick_linux.cpp.)
#include <gtest/gtest.h>

#include "engine/UpgradeTestSupport.h"
#include "engine/uTaskKinds.h"
#include "support/media/UdTestSupport.h"

namespace vk::test {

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
  EXPECT_EQ(rig.Steps, RestoreSteps());
  ExpectOnePartitionOverDisk(rig, 256 * kStickMiB);
  const ToolRun info = RunFbinst("(hd1) info");
  EXPECT_NE(info.output.find("fb mbr not initialized"), std::string::npos) << info.output;
  EXPECT_EQ(OtherDigests(rig), others);
}

}  // namespace vk::test
