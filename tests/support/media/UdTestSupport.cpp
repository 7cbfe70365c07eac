/*
 * Swaps the disk sandbox variable for the life of an object, reads and writes image files at byte
 * offsets, and runs programs with their output captured. Each image helper opens the file anew, so
 * calls share nothing but the file itself. RunFbinst only puts the quoted program path before its
 * arguments and leaves the run to RunCommand, so a failed start is reported in one place.
 */
#include "support/media/UdTestSupport.h"

#include <gtest/gtest.h>

#include "platform/DiskSandbox.h"
#include "platform/Process.h"
#include "platform/RawFile.h"
#include "support/TestSupport.h"

namespace vk::test {

ScopedDisks::ScopedDisks(const std::string& definition)
    : previous_(platform::GetEnv(platform::kSandboxVariable)) {
  // previous_ is already filled here; nested objects must therefore end in reverse order to
  // restore the right value.
  platform::SetEnv(platform::kSandboxVariable, definition);
}

ScopedDisks::~ScopedDisks() { platform::SetEnv(platform::kSandboxVariable, previous_); }

void MakeSparseImage(const std::string& path, uint64_t size) {
  auto f = platform::RawFile::Open(path, platform::RawFile::Mode::CreateReadWrite);
  ASSERT_TRUE(f.ok()) << f.error().text;
  ASSERT_TRUE((*f)->SetSize(size).ok());
}

std::string ReadImage(const std::string& path, uint64_t offset, size_t length) {
  std::string bytes(length, '\0');
  auto f = platform::RawFile::Open(path, platform::RawFile::Mode::Read);
  EXPECT_TRUE(f.ok()) << f.error().text;
  // A failed open gives an empty string, while a failed read still returns `length` bytes.
  if (!f.ok()) return {};
  Status s = (*f)->ReadAt(offset, bytes.data(), length);
  EXPECT_TRUE(s.ok()) << s.error().text;
  return bytes;
}

void WriteImage(const std::string& path, uint64_t offset, const std::string& bytes) {
  auto f = platform::RawFile::Open(path, platform::RawFile::Mode::ReadWrite);
  ASSERT_TRUE(f.ok()) << f.error().text;
  ASSERT_TRUE((*f)->WriteAt(offset, bytes.data(), bytes.size()).ok());
}

std::string FbinstPath() {
#ifdef _WIN32
  return ProgramDir() + "fbinst\\fbinst.exe";
#else
  return ProgramDir() + "fbinst/fbinst";
#endif
}

ToolRun RunCommand(const std::string& commandLine) {
  auto r = platform::RunAndCapture(commandLine, "", 64 << 20);
  EXPECT_TRUE(r.ok()) << commandLine << ": " << (r.ok() ? "" : r.error().text);
  // This code is not zero, so a caller that checks for success fails too.
  if (!r.ok()) return {0xFFFFFFFFu, ""};
  return {r->exitCode, r->bytes};
}

ToolRun RunFbinst(const std::string& arguments) {
  return RunCommand(platform::QuoteArgument(FbinstPath()) + " " + arguments);
}

}  // namespace vk::test
