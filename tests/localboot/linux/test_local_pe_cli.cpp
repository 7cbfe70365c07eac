// "velkaro localpe" run as a process: the usage errors, each refused before anything runs.
#include <gtest/gtest.h>

#include "support/CliProgram.h"

namespace vk::test {

// Most cases with both `--disk 1` and `--partition 0` add a single wrong option, so the refusal
// can be traced to that option. A new case should likewise contain one mistake, and must be one
// that is refused on its arguments alone, as the test builds no disk images.
TEST(LocalPECommand, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {{"localpe"}},
      {{"localpe", "make"}},
      {{"localpe", "install"}},
      {{"localpe", "install", "--disk", "1"}},
      {{"localpe", "install", "--partition", "0"}},
      {{"localpe", "install", "--disk", "x", "--partition", "0"}},
      {{"localpe", "install", "--disk", "1", "--partition", "0", "--hotkey", "F6"}},
      {{"localpe", "install", "--disk", "1", "--partition", "0", "--hotkey", "F13"}},
      {{"localpe", "install", "--disk", "1", "--partition", "0", "--wait", "31"}},
      {{"localpe", "install", "--disk", "1", "--partition", "0", "--wait", "-1"}},
      {{"localpe", "install", "--disk", "1", "--partition", "0", "--generation", "4"}},
      {{"localpe", "install", "--disk", "1", "--partition", "0", "--menu", "  "}},
      {{"localpe", "install", "--disk", "1", "--partition", "0", "--password"}},
      {{"localpe", "remove", "--force"}},
      {{"localpe", "state", "now"}},
  };
  // A command that cannot be run ends the test, while a wrong exit code or text is reported and
  // the loop goes on. The last argument labels the failing case.
  for (const Case& c : cases) {
    auto run = RunCli(c.args);
    ASSERT_TRUE(run.ok()) << run.error().text;
    EXPECT_EQ(run->exitCode, 2u) << c.args.back() << ": " << run->bytes;
    EXPECT_NE(run->bytes.find("usage: velkaro localpe install"), std::string::npos)
        << c.args.back() << ": " << run->bytes;
  }
}

}  // namespace vk::test
