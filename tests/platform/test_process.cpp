#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "support/ProcessProbe.h"
#include "support/TestSupport.h"

namespace vk::platform {

namespace {
std::string Child(const std::string& ops) { return QuoteArgument(test::ChildProgram()) + " " + ops; }
}  // namespace

TEST(Process, ReportsTheExitCode) {
  for (uint32_t code : {0u, 1u, 7u, 255u}) {
    auto r = SpawnAndWait(Child("exit " + std::to_string(code)), kShowHide, kInfinite, "");
    ASSERT_TRUE(r.ok()) << r.error().text;
    EXPECT_EQ(*r, code);
  }
}

TEST(Process, TimeOutTerminatesTheChildWithCode258) {
  auto dir = test::MakeTempFolder();
  const std::string pidFile = dir / "child.pid";
  // The time-out is long enough for the child to start and tell its id even under Wine; the
  // child's own sleep is far longer, so only a termination ends it before the check below.
  auto r = SpawnAndWait(Child("pid " + QuoteArgument(pidFile) + " sleep 120000"), kShowHide, 3000,
                        "");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().code, kErrTimeout);
  auto text = ReadFileBytes(pidFile);
  ASSERT_TRUE(text.ok()) << "the child did not start within the time-out: " << text.error().text;
  const uint32_t pid = static_cast<uint32_t>(std::stoul(*text));
  // The call returns only after the termination has happened, so the child is gone now. The
  // probe must see a running process as running, or its answer below would prove nothing.
  ASSERT_TRUE(test::ProcessAlive(CurrentProcessId()));
  EXPECT_FALSE(test::ProcessAlive(pid)) << "child " << pid << " still runs";
}

TEST(Process, MissingProgramIsAnErrorNotAnExitCode) {
  auto r = SpawnAndWait("vk-no-such-program-here --x", kShowHide, kInfinite, "");
  EXPECT_FALSE(r.ok());
  auto c = RunAndCapture("vk-no-such-program-here", "", 100);
  EXPECT_FALSE(c.ok());
}

TEST(Process, CaptureTakesBothStreamsAndNeverBlocksOnAFullPipe) {
  // 300 000 bytes is several times any pipe buffer: a reader that only reads after the child
  // ended would dead-lock here.
  auto r = RunAndCapture(Child("eprint first bytes 300000 exit 3"), "", 65535);
  ASSERT_TRUE(r.ok()) << r.error().text;
  EXPECT_EQ(r->bytes.size(), 65535u);
  EXPECT_TRUE(r->truncated);
  EXPECT_EQ(r->exitCode, 3u);
  EXPECT_EQ(r->bytes.find("first"), 0u);
}

TEST(Process, CaptureRunsInTheGivenFolder) {
  auto dir = test::MakeTempFolder();
  auto r = RunAndCapture(Child("cwd"), dir.path(), 65535);
  ASSERT_TRUE(r.ok()) << r.error().text;
  std::string expected = dir.path().substr(0, dir.path().size() - 1);
  EXPECT_NE(r->bytes.find(expected.substr(expected.find_last_of(PathDelim()) + 1)),
            std::string::npos)
      << r->bytes;
}

TEST(Process, ShellCommandLineRunsThroughTheCommandProcessor) {
  auto r = RunAndCapture(ShellCommandLine("echo vk-shell-ok"), "", 65535);
  ASSERT_TRUE(r.ok()) << r.error().text;
  EXPECT_NE(r->bytes.find("vk-shell-ok"), std::string::npos);
}

}  // namespace vk::platform
