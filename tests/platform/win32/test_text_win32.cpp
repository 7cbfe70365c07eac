// Code-page conversions against the code pages the system reports.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "platform/FileSystem.h"
#include "platform/Text.h"
#include "support/TestSupport.h"

namespace vk::platform {
namespace {

// The tests compare the conversions between UTF-8 and the system's ANSI and OEM code pages with
// fixed byte strings, and check that file paths keep characters no single code page need hold. The
// tables cover several code pages, but only the rows for the active one are run.
TEST(TextWin32, CodePagesAreTheSystems) {
  EXPECT_EQ(AnsiCodePage(), GetACP());
  EXPECT_EQ(OemCodePage(), GetOEMCP());
}

// Per ANSI code page: UTF-8 text and its bytes in that code page.
TEST(TextWin32, AnsiConversionFollowsTheCodePage) {
  struct Case {
    uint32_t codePage;
    const char* utf8;
    const char* ansi;
  } cases[] = {
      {1252, "caf\xC3\xA9 \xE2\x82\xAC", "caf\xE9 \x80"},
      {1252, "\xE4\xB8\xAD", "?"},  // a character the code page lacks
      {936, "\xE4\xB8\xAD\xE6\x96\x87", "\xD6\xD0\xCE\xC4"},
      {936, "abc", "abc"},
  };
  int checked = 0;
  for (const Case& c : cases) {
    // On a 1252 system the first two rows run and the 936 rows are passed over.
    if (c.codePage != AnsiCodePage()) continue;
    EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi) << c.utf8;
    // A replaced character is lost: "?" converts back to a question mark, not to the original.
    if (std::string(c.ansi) != "?") {
      EXPECT_EQ(AnsiToUtf8(c.ansi), c.utf8) << c.utf8;
    }
    ++checked;
  }
  // With no matching row nothing was compared, so the test reports a skip instead of a pass.
  if (checked == 0) GTEST_SKIP() << "no cases for ANSI code page " << AnsiCodePage();
}

TEST(TextWin32, OemConversionFollowsTheCodePage) {
  // In 437 and 850 the byte 82 stands for é, which is C3 A9 in UTF-8.
  struct Case {
    uint32_t codePage;
    const char* oem;
    const char* utf8;
  } cases[] = {
      {437, "\x82t\x82", "\xC3\xA9t\xC3\xA9"},
      {850, "\x82t\x82", "\xC3\xA9t\xC3\xA9"},
      {936, "\xD6\xD0", "\xE4\xB8\xAD"},
  };
  int checked = 0;
  for (const Case& c : cases) {
    if (c.codePage != OemCodePage()) continue;
    EXPECT_EQ(OemToUtf8(c.oem), c.utf8);
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "no cases for OEM code page " << OemCodePage();
}

TEST(TextWin32, EmptyTextsStayEmpty) {
  EXPECT_EQ(AnsiToUtf8(""), "");
  EXPECT_EQ(OemToUtf8(""), "");
  EXPECT_EQ(Utf8ToAnsi(""), "");
}

TEST(TextWin32, FilesystemPathsKeepEveryCharacter) {
  auto folder = test::MakeTempFolder();
  // Code page 1252 has Ä but not the Chinese characters, so a path taken through it would not find
  // the file.
  const std::string name = folder / "启动盘 Ä.txt";
  test::WriteFileOrFail(name, "x");
  std::filesystem::path p = FsPath(name);
  EXPECT_TRUE(std::filesystem::exists(p));
  EXPECT_EQ(PathText(p), name);
  EXPECT_EQ(PathText(p.filename()), "启动盘 Ä.txt");
}

}  // namespace
}  // namespace vk::platform
