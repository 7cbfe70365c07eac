// The commands "velkaro iso make" and "velkaro boot" run as processes: their usage errors, and
// the ISO task's first steps and end text in a program folder without components (a copy of the
// program alone, whose hash list is empty: the component check fails before any work; the
// build's own folder carries the sample components).
#include <gtest/gtest.h>

#include "app/uFileFunctions.h"
#include "engine/uMakeIsoTask.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "support/CliProgram.h"
#include "support/TestSupport.h"
#include "support/media/BootToolTestSupport.h"
#include "support/media/UdTestSupport.h"

namespace vk::test {

TEST(CliIsoBoot, UsageErrors) {
  platform::TempFolder dir = MakeTempFolder();
  const std::string image = dir / "disk.img";
  MakeSparseImage(image, 1 << 20);
  ScopedDisks disks(image);
  const struct {
    std::vector<std::string> args;
    uint32_t exitCode;
    const char* text;
  } cases[] = {
      {{"iso"}, 2, "usage: velkaro iso make"},
      {{"iso", "build"}, 2, "usage: velkaro iso make"},
      {{"iso", "make", "a.iso", "b.iso"}, 2, "usage: velkaro iso make"},
      {{"boot"}, 2, "usage: velkaro boot"},
      {{"boot", "--disk"}, 2, "usage: velkaro boot"},
      {{"boot", "--disk", "x"}, 2, "usage: velkaro boot"},
      {{"boot", "--disk", "0", "--firmware", "uefi"}, 2, "usage: velkaro boot"},
      {{"boot", "--disk", "0", "--fast"}, 2, "usage: velkaro boot"},
      {{"boot", "--disk", "4"}, 1, "velkaro boot: disk 4:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    auto run = RunCli(c.args);
    ASSERT_TRUE(run.ok()) << run.error().text;
    EXPECT_EQ(run->exitCode, c.exitCode) << run->bytes;
    EXPECT_NE(run->bytes.find(c.text), std::string::npos) << run->bytes;
  }
}

TEST(CliIsoBoot, IsoMakeWithoutComponents) {
  platform::TempFolder dir = MakeTempFolder();
  platform::TempFolder programDir = MakeTempFolder();
  const std::string program = programDir / ExtractFileName(CliProgram());
  ASSERT_TRUE(platform::CopyOneFile(CliProgram(), program, true).ok());
  const std::string target = dir / "out.iso";
  // The target's name alone: the command makes it absolute in its working folder, where an old
  // file of that name goes in the first step.
  WriteFileOrFail(target, "an old ISO");
  auto run = platform::RunAndCapture(platform::QuoteArgument(program) + " iso make out.iso",
                                     dir.path(), 1 << 20);
  ASSERT_TRUE(run.ok()) << run.error().text;
  EXPECT_EQ(run->exitCode, 1u) << run->bytes;
  const auto lines = OutputLines(run->bytes);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "target: " + target);
  // The first progress line, then the end text.
  EXPECT_NE(run->bytes.find(std::string("[  0%] ") + kTextIsoInit), std::string::npos)
      << run->bytes;
  EXPECT_NE(run->bytes.find(std::string("velkaro iso: ") + kTextFilesCorrupt), std::string::npos)
      << run->bytes;
  EXPECT_EQ(run->bytes.find(kTextIsoMade), std::string::npos);
  EXPECT_FALSE(platform::PathExists(target));  // the old target went in the first step
}

}  // namespace vk::test
