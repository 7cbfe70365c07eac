// The restore of a stick whose UD tool answers "fb mbr not initialized": the stick counts as
// cleared, no UD format runs, and the partition tool's initialisation and the final check leave
// one partition over the disk. The task logic is the same on both systems; this case runs
// natively only, to keep the Windows rounds short.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/UpgradeTestSupport.h"
#include "engine/uTaskKinds.h"
#include "support/media/AdapterTestSupport.h"
#include "tooling/uToolPrograms.h"

namespace vk::test {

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
  EXPECT_EQ(rig.Steps, RestoreSteps());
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
