// The CI runs the Windows tests once with Wine's default code page and once with the Chinese
// one; this makes sure each round really ran in the page it was meant to test.
#include <gtest/gtest.h>

#include "platform/Process.h"
#include "platform/Strings.h"
#include "platform/Text.h"

namespace vk::platform {

TEST(CodePage, IsTheOneTheRunAskedFor) {
  const std::string expected = GetEnv("VELKARO_EXPECT_ACP");
  if (expected.empty()) GTEST_SKIP() << "VELKARO_EXPECT_ACP is set only by the CI rounds";
  EXPECT_EQ(std::to_string(AnsiCodePage()), expected);
  if (expected == "936") {
    // The round-trip through the Chinese page keeps Chinese text.
    EXPECT_EQ(AnsiToUtf8(Utf8ToAnsi("维卡罗")), "维卡罗");
    EXPECT_EQ(Utf8ToAnsi("中文"), "\xD6\xD0\xCE\xC4");
  }
}

}  // namespace vk::platform
