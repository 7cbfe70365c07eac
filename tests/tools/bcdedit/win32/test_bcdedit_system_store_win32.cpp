// Without /store and outside the image-disk sandbox the Windows build leaves the machine's own
// store to the system's bcdedit: it refuses, with that reason, and touches nothing.
#include <gtest/gtest.h>

#include "platform/Process.h"
#include "tools/bcdedit/BcdTool.h"

namespace vk::test {
namespace {

TEST(BcdToolSystemStore, OutsideTheSandboxTheSystemStoreIsRefused) {
  const std::string old = platform::GetEnv("VELKARO_DISKS");
  platform::SetEnv("VELKARO_DISKS", "");
  ToolRun run = RunBcdTool({"/set", "{bootmgr}", "timeout", "3"});
  platform::SetEnv("VELKARO_DISKS", old);
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.LastLine().find("system's own bcdedit"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace vk::test
