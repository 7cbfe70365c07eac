#include "tools/cdboot/CdBootFixture.h"

#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "support/TestSupport.h"

namespace vk::test {

namespace {
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}
}  // namespace

std::string BootFilesDir() { return ProgramDir() + "bootfiles/"; }

void CopyFileOrFail(const std::string& source, const std::string& target) {
  auto bytes = platform::ReadFileBytes(source);
  ASSERT_TRUE(bytes.ok()) << source << ": " << bytes.error().text;
  WriteFileOrFail(target, *bytes);
}

void MakeIso(const std::string& root, const std::string& iso,
             const std::vector<std::string>& bootOptions) {
  std::string command = "xorriso -as mkisofs -quiet -V VKTEST -o " + Quoted(iso);
  for (const auto& option : bootOptions) command += " " + Quoted(option);
  command += " " + Quoted(root) + " 2>&1";
  RunTool(command);
}

std::string StandInLoaderFile(const std::string& menu) {
  // The part before the menu stands for the loader's binary: no zero run, so that a reader that
  // started before sector 1024 would see garbage rather than an empty menu.
  std::string head(1024 * 512, '\0');
  for (size_t i = 0; i < head.size(); ++i) head[i] = static_cast<char>(0x80 + i % 61);
  return head + menu;
}

}  // namespace vk::test
