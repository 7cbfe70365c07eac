// The child's standard input of RunAndCaptureWithInput, with the system's shell as the child.
#include <gtest/gtest.h>

#include "platform/Process.h"

namespace vk::platform {

TEST(ProcessInput, ChildReadsTheInputAndThenItsEnd) {
  // The shell reads two lines, then finds the end of its input (read fails, "end" is printed).
  auto r = RunAndCaptureWithInput(
      ShellCommandLine("read a; read b; echo \"[$a|$b]\"; if read c; then echo more; else echo end; fi"),
      "", 4096, "first line\nsecond\n");
  ASSERT_TRUE(r.ok()) << r.error().text;
  EXPECT_EQ(r->bytes, "[first line|second]\nend\n");
  EXPECT_EQ(r->exitCode, 0u);
}

TEST(ProcessInput, AChildThatNeverReadsDoesNotHurtTheCaller) {
  // The child ends at once; writing to it afterwards must not end this process with SIGPIPE.
  for (int i = 0; i < 20; ++i) {
    auto r = RunAndCaptureWithInput(ShellCommandLine("exit 3"), "", 4096,
                                    std::string(kMaxChildInput, 'x'));
    ASSERT_TRUE(r.ok()) << r.error().text;
    EXPECT_EQ(r->exitCode, 3u);
  }
}

TEST(ProcessInput, TooLongInputIsRefusedBeforeStarting) {
  auto r = RunAndCaptureWithInput(ShellCommandLine("echo started"), "", 4096,
                                  std::string(kMaxChildInput + 1, 'x'));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().code, kErrInvalidParameter);
}

}  // namespace vk::platform
