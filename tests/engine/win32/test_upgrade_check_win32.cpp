// The upgrade's read-only check of the data partition on Windows: CHKDSK needs a drive letter,
// and the partitions of image disks have none on this system. The upgrade says that it cannot
// check the stick and leaves it as it was, rather than change a stick whose files it could not
// check.
#include <gtest/gtest.h>

#include "engine/UpgradeTestSupport.h"
#include "engine/uTaskKinds.h"
#include "engine/uUpgradeStickTexts.h"

namespace vk::test {

TEST(UpgradeCheckWin32, UncheckableDataPartitionRefusesUnchanged) {
  StickTaskRig rig;
  MakeStickLayout(rig, false);
  const auto before = rig.Digests();
  WorkerRun run;
  ASSERT_TRUE(RunThroughWorker(rig, tkUpgradeStick, [](TTaskThread& task) {
    task.ParamsAs<TUpgradeStickParams>().Efi = true;
  }, run));
  ASSERT_EQ(run.Ended, std::vector<uint8_t>{tkUpgradeStick});
  EXPECT_EQ(run.EndTexts[0].rfind(kTextUpgradeDataUncheckable, 0), 0u) << run.EndTexts[0];
  EXPECT_NE(run.EndTexts[0].find("没有盘符"), std::string::npos) << run.EndTexts[0];
  EXPECT_EQ(rig.Digests(), before);
}

}  // namespace vk::test
