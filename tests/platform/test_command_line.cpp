#include <gtest/gtest.h>

#include "platform/Process.h"

namespace vk::platform {

TEST(CommandLine, SplitsWithTheWindowsRules) {
  struct Case {
    const char* line;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"", {}},
      {"  a  b\tc ", {"a", "b", "c"}},
      {R"("C:\Program Files\x.exe" /y)", {R"(C:\Program Files\x.exe)", "/y"}},
      {R"(a\\b c)", {R"(a\\b)", "c"}},             // backslashes not before a quote are literal
      {R"("a\\" b)", {R"(a\)", "b"}},              // 2n backslashes + quote: n, quote acts
      {R"(a\"b)", {R"(a"b)"}},                     // 2n+1: n and a literal quote
      {R"("say ""hi""")", {R"(say "hi")"}},        // "" inside quotes is a quote
      {R"(x"y z"w)", {"xy zw"}},                   // quotes in the middle of an argument
      {R"("")", {""}},                             // an empty quoted argument
      {"fbinst.exe (hd1) format --force", {"fbinst.exe", "(hd1)", "format", "--force"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

TEST(CommandLine, QuotingRoundTrips) {
  const std::vector<std::string> args = {
      "plain", "with blank", R"(C:\Program Files\)", R"(quote"inside)", R"(tail\)", "",
      R"(\\server\share\a b\)", "中文 路径"};
  EXPECT_EQ(SplitCommandLine(JoinCommandLine(args)), args);
}

}  // namespace vk::platform
