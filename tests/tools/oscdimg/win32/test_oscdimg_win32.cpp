// Windows names the same folder in any case: a target inside the source folder is refused even
// when the command line spells the folder differently.
#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "support/TestSupport.h"
#include "tools/oscdimg/IsoTool.h"

namespace vk::test {
namespace {

TEST(OscdimgWindows, ATargetInsideTheSourceIsFoundInAnyCase) {
  auto dir = MakeTempFolder();
  PutFile(dir / "Source\\a.txt", "a");
  const IsoRun run = RunIsoTool({"-m", "-lL", dir / "Source", dir / "SOURCE\\x.iso"});
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.LastLine().find("inside the source folder"), std::string::npos) << run.output;
  EXPECT_FALSE(platform::PathExists(dir / "Source\\x.iso"));
}

}  // namespace
}  // namespace vk::test
