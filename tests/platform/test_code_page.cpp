// Texts into a given code page, as FAT labels are kept: the double-byte Chinese code page, UTF-8
// itself, and the failures for a character a code page has no form for and for a code page the
// system does not know.
#include <gtest/gtest.h>

#include "platform/Text.h"

namespace vk::test {

TEST(CodePage, Utf8IntoCodePages) {
  const struct {
    const char* text;
    uint32_t codePage;
    bool ok;
    std::string bytes;
    uint32_t error = 0;  // the code of a failure: callers tell the two failures apart by it
  } cases[] = {
      {"维卡罗U盘", 936, true, "\xCE\xAC\xBF\xA8\xC2\xDE\x55\xC5\xCC"},
      {"EFI", 437, true, "EFI"},
      {"维卡罗U盘", 65001, true, "维卡罗U盘"},
      {"", 936, true, ""},
      {"维卡罗", 437, false, "", platform::kErrNoUnicodeTranslation},
      {"EFI", 12345, false, "", kErrNotSupported},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.codePage));
    auto converted = platform::Utf8ToCodePage(c.text, c.codePage);
    ASSERT_EQ(converted.ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*converted, c.bytes);
    } else {
      EXPECT_FALSE(converted.error().text.empty());
      EXPECT_EQ(converted.error().code, c.error);
    }
  }
}

}  // namespace vk::test
