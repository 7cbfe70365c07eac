// Drive letters as the system reports them.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

#include "platform/Drives.h"
#include "platform/FileSystem.h"

namespace vk::platform {
namespace {

// Checks the drive functions against the machine the tests run on, so the expected values for real
// drives are found at run time. The first three characters of the Windows folder, such as "C:\"
// from "C:\Windows\", give a drive that must exist, and a search through the listed roots gives
// one that must not. Path parsing and argument checks use tables of literals instead.
std::string SystemDriveRoot() {
  return WindowsDirectory().substr(0, 3);
}

// Tries Y down to D and returns the first root that is not listed: with C:, D: and Y: in use it
// gives "X:\". The result is empty when all of these letters are taken, so a caller must check for
// that.
std::string UnusedLetterRoot() {
  auto roots = ListDriveRoots();
  for (char c = 'Y'; c >= 'D'; --c) {
    std::string root = std::string(1, c) + ":\\";
    if (std::find(roots.begin(), roots.end(), root) == roots.end()) return root;
  }
  return {};
}

TEST(DrivesWin32, RootsAreLettersWithBackslashAndIncludeTheSystemDrive) {
  auto roots = ListDriveRoots();
  ASSERT_FALSE(roots.empty());
  for (const std::string& root : roots) {
    // The size is asserted first because substr(1) throws on an empty string.
    ASSERT_EQ(root.size(), 3u) << root;
    EXPECT_EQ(root.substr(1), ":\\") << root;
  }
  EXPECT_NE(std::find(roots.begin(), roots.end(), SystemDriveRoot()), roots.end());
  EXPECT_TRUE(HasDriveLetters());
}

TEST(DrivesWin32, SystemDriveIsFixedReadyAndHasSpace) {
  const std::string root = SystemDriveRoot();
  EXPECT_EQ(GetDriveKind(root), kDriveFixed);
  EXPECT_EQ(GetDriveKind(root.substr(0, 2)), kDriveFixed) << "a letter with colon names the root";
  EXPECT_TRUE(DriveReportsSize(root));
  EXPECT_TRUE(DriveReportsSize(WindowsDirectory())) << "a path on the drive names the drive";
  auto space = QuerySpace(root);
  ASSERT_TRUE(space.ok()) << space.error().text;
  EXPECT_GT(space->total, 0u);
  EXPECT_LE(space->totalFree, space->total);
  // A disk quota can leave the caller less than the volume's free space, so the two may differ.
  EXPECT_LE(space->freeForCaller, space->totalFree);
}

TEST(DrivesWin32, AnUnusedLetterIsNotReady) {
  const std::string root = UnusedLetterRoot();
  ASSERT_FALSE(root.empty());
  EXPECT_FALSE(DriveReportsSize(root));
  EXPECT_EQ(GetDriveKind(root), kDriveNoRootDir);
  auto space = QuerySpace(root);
  ASSERT_FALSE(space.ok());
  EXPECT_FALSE(space.error().text.empty());
  EXPECT_FALSE(DriveReportsSize("1:\\"));
  EXPECT_FALSE(DriveReportsSize(""));
}

TEST(DrivesWin32, DriveRootOfPaths) {
  struct Case {
    const char* path;
    const char* root;
  } cases[] = {
      {"c:\\Windows\\System32", "C:\\"},
      {"D:", "D:\\"},
      {"e:/data/file.txt", "E:\\"},
      {"\\\\server\\share\\folder\\f", "\\\\server\\share\\"},
      {"//server/share", "\\\\server\\share\\"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DriveRootOf(c.path), c.root) << c.path;
  // A relative path lies on the drive of the current folder.
  const std::string current = CurrentDirectory().substr(0, 2) + "\\";
  EXPECT_EQ(DriveRootOf("relative\\path"), current);
  EXPECT_EQ(DriveRootOf("a"), current) << "a one-letter name is a file, not drive A:";
}

TEST(DrivesWin32, PartitionLetterRejectsInvalidArguments) {
  struct Case {
    int disk, partition;
    const char* letter;
  } cases[] = {{0, 1, "1:"}, {0, 0, "X:"}, {-1, 1, "X:"}, {0, 1, ""}, {0, 1, "XY"}};
  for (const Case& c : cases) {
    Status s = DefinePartitionLetter(c.disk, c.partition, c.letter, true);
    ASSERT_FALSE(s.ok()) << c.letter;
    EXPECT_EQ(s.error().code, kErrInvalidParameter) << c.letter;
  }
}

}  // namespace
}  // namespace vk::platform
