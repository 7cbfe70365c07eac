// The prepared EFI stores' entries as the stick build's editing steps describe them, the maker's
// name included (the Linux tool prints UTF-8; on Windows the tool's output is in the ANSI code
// page, which need not hold the name).
#include <gtest/gtest.h>

#include "app/uFileFunctions.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "support/TestSupport.h"
#include "tooling/uToolPrograms.h"
#include "tools/components/SampleTree.h"

namespace vk::test {

TEST(SampleStores, TheEfiEntriesAreDescribedWithTheMakersName) {
  SampleProgram program(SampleProgram::Where::BuildTree);
  platform::TempFolder folder = MakeTempFolder();
  const std::string root = IncludeTrailingDelimiter(folder.path());
  program.Unpack("Boot.7z", root);
  const std::string bcdedit = program.config().BinDir + ToolProgramName("bcdedit");
  const struct {
    const char* store;
    std::vector<std::string> descriptions;
  } cases[] = {
      {"BCD/EFI_10PEx64",
       {" [1] 维卡罗 Windows 10 PE x64", " [2] 维卡罗 Windows 10 PE x64 (1024x768)"}},
      {"BCD/EFI_8PEx86",
       {" [1] 维卡罗 Windows 8 PE x86", " [2] 维卡罗 Windows 8 PE x86 (1024x768)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.store);
    auto run = platform::RunAndCapture(platform::QuoteArgument(bcdedit) + " /store " +
                                           platform::QuoteArgument(root + c.store) + " /enum",
                                       root, 1 << 20);
    ASSERT_TRUE(run.ok()) << run.error().text;
    ASSERT_EQ(run->exitCode, 0u) << run->bytes;
    // Both entries are in the display order (the listing without "all" shows only those), each
    // described in full after the element's name.
    for (const std::string& description : c.descriptions) {
      EXPECT_NE(run->bytes.find("description             " + description + "\n"),
                std::string::npos)
          << description << "\n" << run->bytes;
    }
  }
}

}  // namespace vk::test
