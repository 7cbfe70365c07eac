/*
 * Runs a helper child program to test starting processes, waiting for them and capturing their
 * output. The child carries out the operations on its command line in order, such as sleep, touch,
 * print or exit, so each test chooses its timing, output and exit code. Files it creates show
 * whether it really ran.
 */
#include <gtest/gtest.h>

#include "app/uFileFunctions.h"
#include "app/uRunFunctions.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "support/TestSupport.h"

namespace vk {

namespace {
// The program path is quoted so that blanks in it do not split the command line.
std::string Child(const std::string& ops) {
  return platform::QuoteArgument(test::ChildProgram()) + " " + ops;
}
}  // namespace

TEST(RunProcess, TimeOutAndStartOnly) {
  auto dir = test::MakeTempFolder();
  const std::string marker = dir / "survived.txt";
  // The child would create the marker after 1500 ms, but the wait ends at 200 ms with 258, the
  // Windows code WAIT_TIMEOUT.
  auto r = RunProcess(Child("sleep 1500 touch " + platform::QuoteArgument(marker)),
                      platform::kShowHide, 200, "");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().code, 258u);
  // The argument order differs from RunProcess: here the folder comes before the time-out.
  EXPECT_FALSE(RunProcessOk(Child("sleep 1500"), platform::kShowHide, "", 100));

  // Time-out 0 starts the program and answers at once with exit code 0.
  const std::string started = dir / "started.txt";
  auto s = RunProcess(Child("touch " + platform::QuoteArgument(started) + " exit 9"),
                      platform::kShowHide, 0, "");
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(*s, 0u);
  // Nothing waited for this child, so its file is polled for, up to 200 * 25 ms = 5 seconds.
  for (int i = 0; i < 200 && !platform::FileExists(started); ++i) platform::SleepMs(25);
  EXPECT_TRUE(platform::FileExists(started));

  // Waits past the moment the timed-out child would have written its marker. Its absence shows
  // that the child was ended, not just abandoned.
  platform::SleepMs(1500);
  EXPECT_FALSE(platform::FileExists(marker));
  EXPECT_TRUE(RunProcessOk(Child("exit 0"), platform::kShowHide, "", kInfinite));
  EXPECT_FALSE(RunProcessOk(Child("exit 4"), platform::kShowHide, "", kInfinite));
}

TEST(RunProcess, WorkingFolderRule) {
  auto dir = test::MakeTempFolder();
  auto out = RunCaptured(Child("cwd"), dir.path());
  ASSERT_TRUE(out.ok());
  const std::string leaf = ExtractFileName(ExcludeTrailingDelimiter(dir.path()));
  EXPECT_NE(out->find(leaf), std::string::npos) << *out;
  // A folder that does not exist falls back to the current folder instead of failing.
  auto fallback = RunCaptured(Child("cwd"), dir / "missing");
  ASSERT_TRUE(fallback.ok());
  EXPECT_EQ(fallback->find(leaf), std::string::npos) << *fallback;
}

TEST(RunCaptured, KeepsTheFirst65535BytesOfBothStreams) {
  // The child writes far more than the limit, yet the run must still succeed with the output cut
  // off.
  auto out = RunCaptured(Child("print head eprint error-line bytes 200000"), "");
  ASSERT_TRUE(out.ok()) << out.error().text;
  EXPECT_EQ(out->size(), kCaptureLimit);
  EXPECT_EQ(out->rfind("head", 0), 0u);
  EXPECT_NE(out->find("error-line"), std::string::npos);
}

TEST(RunCaptured, ShellCommands) {
  // The && and the exit below are shell syntax, so these commands work only through a command
  // interpreter.
  auto out = RunShellCaptured("echo vk-one&& echo vk-two", "");
  ASSERT_TRUE(out.ok());
  EXPECT_NE(out->find("vk-one"), std::string::npos);
  EXPECT_NE(out->find("vk-two"), std::string::npos);
  auto code = RunShell("exit 5", platform::kShowHide, kInfinite, "");
  ASSERT_TRUE(code.ok());
  EXPECT_EQ(*code, 5u);
  EXPECT_TRUE(RunShellWait("exit 0", platform::kShowHide, ""));
}

}  // namespace vk
