// Positioned file I/O and the exclusive hold of writers.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/FileSystem.h"
#include "platform/RawFile.h"
#include "support/TestSupport.h"

namespace vk::platform {
namespace {

using Mode = RawFile::Mode;

// The tests open files through RawFile and check who may share them, that reads and writes land at
// the given offsets, and that failures carry the right code. An open RawFile keeps its hold until
// the object is destroyed, so the scope of each result decides when the next open can succeed.
TEST(RawFileWin32, WritersHoldTheFileExclusively) {
  struct Case {
    Mode first, second;
    bool secondOpens;
  } cases[] = {
      {Mode::Read, Mode::Read, true},
      {Mode::Read, Mode::ReadWrite, false},
      {Mode::ReadWrite, Mode::Read, false},
      {Mode::ReadWrite, Mode::ReadWrite, false},
      {Mode::CreateReadWrite, Mode::CreateReadWrite, false},
  };
  auto folder = test::MakeTempFolder();
  const std::string path = folder / "磁盘.img";
  // The file must exist beforehand, since Read and ReadWrite do not create it.
  test::WriteFileOrFail(path, std::string(4096, '\0'));
  for (const Case& c : cases) {
    // Both results live inside the loop body, so each case starts with no holder left from the one
    // before.
    auto first = RawFile::Open(path, c.first);
    ASSERT_TRUE(first.ok()) << first.error().text;
    auto second = RawFile::Open(path, c.second);
    EXPECT_EQ(second.ok(), c.secondOpens)
        << static_cast<int>(c.first) << "/" << static_cast<int>(c.second);
    // The code is looked at only when the open was refused as expected; a wrong outcome is already
    // reported above.
    if (!c.secondOpens && !second.ok()) {
      EXPECT_EQ(second.error().code, kErrSharingViolation) << second.error().text;
    }
  }
  // All holders are gone now: a writer gets the file again.
  auto after = RawFile::Open(path, Mode::ReadWrite);
  EXPECT_TRUE(after.ok());
}

TEST(RawFileWin32, PositionedReadsWritesAndSize) {
  auto folder = test::MakeTempFolder();
  const std::string path = folder / "img.bin";
  auto file = RawFile::Open(path, Mode::CreateReadWrite);
  ASSERT_TRUE(file.ok()) << file.error().text;
  ASSERT_TRUE((*file)->SetSize(1 << 20).ok());
  auto size = (*file)->Size();
  ASSERT_TRUE(size.ok());
  EXPECT_EQ(*size, 1u << 20);

  // The space after \xAA ends the hex escape. The pattern is 10 bytes long, so at offset 510 it
  // runs across the 512-byte boundary.
  const std::string pattern = "\x55\xAA velkaro";
  ASSERT_TRUE((*file)->WriteAt(510, pattern.data(), pattern.size()).ok());
  ASSERT_TRUE((*file)->WriteAt(1000000, "end", 3).ok());
  ASSERT_TRUE((*file)->Flush().ok());
  std::string back(pattern.size(), '\0');
  ASSERT_TRUE((*file)->ReadAt(510, back.data(), back.size()).ok());
  EXPECT_EQ(back, pattern);

  char beyond[16];
  // Starts 8 bytes before the end and asks for 16, so only half of the request exists.
  Status past = (*file)->ReadAt((1 << 20) - 8, beyond, sizeof beyond);
  EXPECT_FALSE(past.ok()) << "a read past the end must fail, not return short";
  // Cuts through the pattern: of its 10 bytes only the two at 510 and 511 remain, which the last
  // check reads back.
  ASSERT_TRUE((*file)->SetSize(512).ok());
  size = (*file)->Size();
  ASSERT_TRUE(size.ok());
  EXPECT_EQ(*size, 512u);
  file = Error{};  // close before reading the file independently

  auto bytes = ReadFileBytes(path);
  ASSERT_TRUE(bytes.ok());
  ASSERT_EQ(bytes->size(), 512u);
  EXPECT_EQ(bytes->substr(510, 2), "\x55\xAA");
}

TEST(RawFileWin32, OpeningAMissingFileForReadingFails) {
  auto folder = test::MakeTempFolder();
  // CreateReadWrite is left out because it creates the file. The check after the loop makes sure
  // that a failed open has not done so.
  for (Mode mode : {Mode::Read, Mode::ReadWrite}) {
    auto file = RawFile::Open(folder / "missing.img", mode);
    ASSERT_FALSE(file.ok());
    EXPECT_EQ(file.error().code, kErrFileNotFound);
  }
  EXPECT_FALSE(FileExists(folder / "missing.img"));
}

}  // namespace
}  // namespace vk::platform
