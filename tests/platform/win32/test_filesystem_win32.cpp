// Windows-specific file behaviour: separators, attributes, the shell's copy and delete, the
// system's folders and file times.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "platform/win32/WinText.h"
#include "support/TestSupport.h"

namespace vk::platform {
namespace {

// Runs the file functions on real files in temporary folders and compares the results with what
// Windows itself reports. Paths are UTF-8 strings that are widened before a direct system call,
// and many names are Chinese so that a detour through a narrower code page would show. Most tests
// build a small tree, call one operation and read the result back through the other functions;
// failures are checked by their system error code too.
DWORD Attributes(const std::string& path) {
  return GetFileAttributesW(win::Widen(path).c_str());
}

TEST(FileSystemWin32, BothSlashesSeparateFolders) {
  EXPECT_EQ(PathDelim(), '\\');
  EXPECT_TRUE(IsPathDelim('\\'));
  EXPECT_TRUE(IsPathDelim('/'));
  EXPECT_FALSE(IsPathDelim(':'));
}

TEST(FileSystemWin32, SystemHiddenReadOnlyAndBack) {
  auto folder = test::MakeTempFolder();
  const std::string file = folder / "ldr";
  test::WriteFileOrFail(file, "boot");
  ASSERT_TRUE(SetSystemHiddenReadOnly(file).ok());
  const DWORD set = Attributes(file);
  // Only the three bits are compared, since the file may carry others, such as the archive bit.
  EXPECT_EQ(
      set & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY),
      static_cast<DWORD>(FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
  // Windows refuses to delete a read-only file, and RemoveFile must report that instead of
  // clearing the attribute itself. That is why ClearAttributes has to come before the second
  // removal.
  EXPECT_FALSE(RemoveFile(file).ok()) << "a read-only file was deleted";

  ASSERT_TRUE(ClearAttributes(file).ok());
  // A failed attribute query returns a value with all bits set, so the check below also fails if
  // the file has vanished.
  const DWORD cleared = Attributes(file);
  EXPECT_EQ(cleared & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY),
            0u);
  EXPECT_TRUE(RemoveFile(file).ok());
}

TEST(FileSystemWin32, AttributesOfAMissingFileAreAnError) {
  auto folder = test::MakeTempFolder();
  Status s = ClearAttributes(folder / "missing");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().code, kErrFileNotFound);
  EXPECT_FALSE(s.error().text.empty());
}

// The source folder itself lands in the target, not just its contents: "源\top.bin" becomes
// "目标\源\top.bin". The target must already exist here, so it is created first.
TEST(FileSystemWin32, ShellCopyPutsAFolderInsideAnExistingTarget) {
  auto folder = test::MakeTempFolder();
  const std::string source = folder / "源";
  ASSERT_TRUE(CreateDirs(source + "\\子目录").ok());
  test::WriteFileOrFail(source + "\\子目录\\文件.txt", "内容");
  // The length is given because the data starts with a zero byte; without it the string would end
  // there and be empty.
  test::WriteFileOrFail(source + "\\top.bin", std::string("\0\1\2", 3));
  // A hidden, read-only system file must be copied along with the rest, not skipped.
  ASSERT_TRUE(SetSystemHiddenReadOnly(source + "\\top.bin").ok());
  const std::string target = folder / "目标";
  ASSERT_TRUE(CreateDirs(target).ok());

  Status copied = CopyTreeTo(source, target);
  ASSERT_TRUE(copied.ok()) << copied.error().text;
  auto text = ReadFileBytes(target + "\\源\\子目录\\文件.txt");
  ASSERT_TRUE(text.ok()) << text.error().text;
  EXPECT_EQ(*text, "内容");
  auto bin = ReadFileBytes(target + "\\源\\top.bin");
  ASSERT_TRUE(bin.ok()) << bin.error().text;
  EXPECT_EQ(*bin, std::string("\0\1\2", 3));
}

TEST(FileSystemWin32, ShellCopyOfAFileIntoAFolderAcceptsForwardSlashes) {
  auto folder = test::MakeTempFolder();
  test::WriteFileOrFail(folder / "a.txt", "abc");
  ASSERT_TRUE(CreateDirs(folder / "dest").ok());
  // Only the source gets forward slashes; the target keeps its backslashes.
  std::string source = ReplaceAll(folder / "a.txt", "\\", "/");
  Status copied = CopyTreeTo(source, folder / "dest");
  ASSERT_TRUE(copied.ok()) << copied.error().text;
  auto bytes = ReadFileBytes(folder / "dest\\a.txt");
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(*bytes, "abc");
}

TEST(FileSystemWin32, ShellDeleteRemovesATreeWithReadOnlyFiles) {
  auto folder = test::MakeTempFolder();
  const std::string tree = folder / "删除";
  ASSERT_TRUE(CreateDirs(tree + "\\a\\b").ok());
  test::WriteFileOrFail(tree + "\\a\\b\\locked.txt", "x");
  ASSERT_TRUE(SetSystemHiddenReadOnly(tree + "\\a\\b\\locked.txt").ok());
  // The trailing backslash must not change what is deleted: the tree goes, read-only file
  // included, while its parent stays.
  Status deleted = DeleteTreeAt(tree + "\\");
  ASSERT_TRUE(deleted.ok()) << deleted.error().text;
  EXPECT_FALSE(PathExists(tree));
  EXPECT_TRUE(DirExists(folder.path()));

  // Deleting a tree that is already gone is an error, so a caller that does not mind must handle
  // kErrFileNotFound.
  Status again = DeleteTreeAt(tree);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().code, kErrFileNotFound);
}

TEST(FileSystemWin32, ListDirReportsUnicodeNamesAndSizes) {
  auto folder = test::MakeTempFolder();
  test::WriteFileOrFail(folder / "中文.txt", "12345");
  ASSERT_TRUE(CreateDirs(folder / "文件夹").ok());
  auto entries = ListDir(folder.path());
  ASSERT_TRUE(entries.ok()) << entries.error().text;
  // Exactly two entries also means that "." and ".." are left out.
  ASSERT_EQ(entries->size(), 2u);
  // The listing order is not relied on. False sorts before true, so the file comes first, and with
  // one file and one folder this settles the order completely.
  std::sort(entries->begin(), entries->end(),
            [](const DirEntry& a, const DirEntry& b) { return a.isDir < b.isDir; });
  EXPECT_EQ((*entries)[0].name, "中文.txt");
  EXPECT_EQ((*entries)[0].size, 5u);
  EXPECT_FALSE((*entries)[0].isDir);
  EXPECT_EQ((*entries)[1].name, "文件夹");
  EXPECT_TRUE((*entries)[1].isDir);

  auto missing = ListDir(folder / "none");
  ASSERT_FALSE(missing.ok());
  // A missing folder gives "path not found" here, unlike the "file not found" that ClearAttributes
  // and DeleteTreeAt give for a missing item.
  EXPECT_EQ(missing.error().code, static_cast<uint32_t>(ERROR_PATH_NOT_FOUND));
}

TEST(FileSystemWin32, SystemFoldersEndWithTheDelimiterAndExist) {
  for (const std::string& dir : {WindowsDirectory(), SystemDirectory(), TempDirectory()}) {
    // This must stop the test on an empty string, because calling back() on one is undefined.
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '\\') << dir;
    EXPECT_TRUE(DirExists(dir)) << dir;
  }
  // SystemRoot normally has no closing backslash, so one is added; letter case may differ between
  // the two sources.
  EXPECT_TRUE(EqualsNoCase(WindowsDirectory(), GetEnv("SystemRoot") + "\\")) << WindowsDirectory();
  EXPECT_TRUE(StartsWithNoCase(SystemDirectory(), WindowsDirectory())) << SystemDirectory();
}

TEST(FileSystemWin32, SpecialFoldersExistOrAreEmpty) {
  for (int csidl : {kCsidlCommonDesktopDirectory, kCsidlCommonPrograms, kCsidlAppData,
                    kCsidlWindows, kCsidlSystem}) {
    std::string path = SpecialFolderPath(csidl);
    EXPECT_FALSE(path.empty()) << csidl;
    EXPECT_TRUE(DirExists(path)) << csidl << ": " << path;
  }
  // SpecialFolderPath returns no closing delimiter while WindowsDirectory does, so code that joins
  // paths must not swap one for the other.
  EXPECT_TRUE(EqualsNoCase(SpecialFolderPath(kCsidlWindows) + "\\", WindowsDirectory()));
  EXPECT_EQ(SpecialFolderPath(0x7F), "");  // no such folder number
}

// The whole prefix must survive, whereas the system's own GetTempFileNameW uses only its first
// three characters.
TEST(FileSystemWin32, UniqueFilesKeepTheWholePrefixAndDiffer) {
  auto folder = test::MakeTempFolder();
  auto first = CreateUniqueFile(folder.path(), "velkaro-prefix-");
  auto second = CreateUniqueFile(folder.path(), "velkaro-prefix-");
  ASSERT_TRUE(first.ok()) << first.error().text;
  ASSERT_TRUE(second.ok()) << second.error().text;
  EXPECT_NE(*first, *second);
  for (const std::string& f : {*first, *second}) {
    EXPECT_TRUE(StartsWithNoCase(f, folder / "velkaro-prefix-")) << f;
    auto size = FileSize(f);
    ASSERT_TRUE(size.ok());
    // FileSize succeeding with 0 shows that the call creates an empty file and does not merely
    // propose a name.
    EXPECT_EQ(*size, 0u);
  }
  auto bad = CreateUniqueFile(folder / "missing", "x");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().code, static_cast<uint32_t>(ERROR_PATH_NOT_FOUND));
}

TEST(FileSystemWin32, FileWriteTimeIsTheStoredTime) {
  auto folder = test::MakeTempFolder();
  const std::string file = folder / "t.txt";
  test::WriteFileOrFail(file, "x");
  // 2021-03-04 05:06:07 UTC, set through the system and read back as a time point.
  SYSTEMTIME st{2021, 3, 0, 4, 5, 6, 7, 0};
  FILETIME ft{};
  ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
  {
    HANDLE h = CreateFileW(win::Widen(file).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Only the last-write time is set; the null pointers leave creation and access times alone. A
    // failure here does not end the test at once, so the handle is still closed.
    EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
    CloseHandle(h);
  }
  auto t = FileWriteTime(file);
  ASSERT_TRUE(t.ok()) << t.error().text;
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(t->time_since_epoch()).count();
  // In Unix time, 2021-03-04 is day 18690, or 1614816000 seconds, and 05:06:07 adds 18367. A
  // local-time conversion would be off by the zone's offset.
  EXPECT_EQ(seconds, 1614834367);
}

TEST(FileSystemWin32, CreateDirsBuildsNestedUnicodeFolders) {
  auto folder = test::MakeTempFolder();
  // Mixed separators and a trailing one are deliberate: all three levels must appear, and the
  // check below names them with backslashes.
  const std::string deep = folder / "一/二/三\\";
  ASSERT_TRUE(CreateDirs(deep).ok());
  EXPECT_TRUE(DirExists(folder / "一\\二\\三"));
  EXPECT_TRUE(CreateDirs(deep).ok()) << "an existing folder is fine";
  // Unlike CreateDirs, CreateNewDir treats an existing folder as a failure, so it can tell a
  // caller whether the folder is new.
  Status dup = CreateNewDir(folder / "一");
  ASSERT_FALSE(dup.ok());
  EXPECT_EQ(dup.error().code, static_cast<uint32_t>(ERROR_ALREADY_EXISTS));
}

}  // namespace
}  // namespace vk::platform
