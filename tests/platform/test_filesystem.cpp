#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "platform/FileSystem.h"
#include "platform/Sync.h"
#include "platform/Text.h"
#include "support/TestSupport.h"

namespace vk::platform {

TEST(FileSystem, ChineseNamesSurviveEveryOperation) {
  auto dir = test::MakeTempFolder();
  const std::string sub = dir / "维卡罗 目录";
  ASSERT_TRUE(CreateDirs(sub + PathDelim() + "子目录").ok());
  const std::string file = sub + PathDelim() + "文件.txt";
  test::WriteFileOrFail(file, "内容");
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(DirExists(file));
  EXPECT_EQ(ReadFileBytes(file).value_or(""), "内容");
  EXPECT_EQ(FileSize(file).value_or(0), std::string("内容").size());

  auto entries = ListDir(sub);
  ASSERT_TRUE(entries.ok());
  std::vector<std::string> names;
  for (auto& e : *entries) names.push_back(e.name + (e.isDir ? "/" : ""));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"子目录/", "文件.txt"}));

  const std::string copy = dir / "副本";
  ASSERT_TRUE(CreateDirs(copy).ok());
  ASSERT_TRUE(CopyTreeTo(sub, copy).ok());
  EXPECT_TRUE(FileExists(copy + PathDelim() + "维卡罗 目录" + PathDelim() + "文件.txt"));
  ASSERT_TRUE(DeleteTreeAt(sub).ok());
  EXPECT_FALSE(PathExists(sub));
  EXPECT_EQ(PathText(FsPath(file)), file);
}

TEST(FileSystem, TempFolderIsRemovedWithItsContents) {
  std::string path;
  {
    auto t = TempFolder::Create("vkowner");
    ASSERT_TRUE(t.ok());
    path = t->path();
    test::WriteFileOrFail(*t / "a.bin", "x");
    ASSERT_TRUE(CreateDirs(*t / "deep").ok());
  }
  EXPECT_FALSE(PathExists(path));
}

TEST(FileSystem, TempFolderInAGivenParent) {
  auto parent = test::MakeTempFolder();
  std::string path;
  std::string withoutDelimiter = parent.path();
  withoutDelimiter.pop_back();
  {
    auto t = TempFolder::Create("vkin", withoutDelimiter);
    ASSERT_TRUE(t.ok());
    path = t->path();
    EXPECT_EQ(path.rfind(parent.path() + "vkin-", 0), 0u) << path;
    EXPECT_TRUE(DirExists(path));
  }
  EXPECT_FALSE(PathExists(path));
  EXPECT_TRUE(DirExists(parent.path()));
}

// A copy keeps the source's modification time to the system's resolution, so that copies can be
// compared with their originals by size and time; a copy that may not overwrite refuses.
TEST(FileSystem, CopyKeepsTheModificationTime) {
  auto dir = test::MakeTempFolder();
  const std::string source = dir / "源文件.bin";
  const std::string copy = dir / "副本.bin";
  test::WriteFileOrFail(source, "content");
  // A time two days back with a fraction of a second (the Windows runtime library sets whole
  // seconds only; Linux keeps the fraction, which the comparison then covers too).
  const auto past = std::filesystem::last_write_time(FsPath(source)) - std::chrono::hours(49) +
                    std::chrono::microseconds(123457) + std::chrono::nanoseconds(300);
  std::filesystem::last_write_time(FsPath(source), past);
  ASSERT_TRUE(CopyOneFile(source, copy, false).ok());
  EXPECT_EQ(ReadFileBytes(copy).value_or(""), "content");
  auto sourceTime = FileWriteTime(source);
  auto copyTime = FileWriteTime(copy);
  ASSERT_TRUE(sourceTime.ok() && copyTime.ok());
  EXPECT_EQ(*copyTime, *sourceTime);
  EXPECT_LT(*copyTime, std::chrono::system_clock::now() - std::chrono::hours(48));

  test::WriteFileOrFail(source, "changed");
  EXPECT_FALSE(CopyOneFile(source, copy, false).ok());
  EXPECT_EQ(ReadFileBytes(copy).value_or(""), "content");
  ASSERT_TRUE(CopyOneFile(source, copy, true).ok());
  EXPECT_EQ(ReadFileBytes(copy).value_or(""), "changed");
  EXPECT_EQ(*FileWriteTime(copy), *FileWriteTime(source));
}

// A linked (or, where links are impossible, copied) file reads as its source, replaces an
// existing target, and removing it leaves the source as it was.
TEST(FileSystem, LinkOrCopyGivesTheFileASecondName) {
  auto dir = test::MakeTempFolder();
  const std::string source = dir / "源文件.wim";
  const std::string second = dir / "第二个名字.wim";
  test::WriteFileOrFail(source, "the image");
  test::WriteFileOrFail(second, "an older file of that name");
  ASSERT_TRUE(LinkOrCopyFile(source, second).ok());
  EXPECT_EQ(ReadFileBytes(second).value_or(""), "the image");
  ASSERT_TRUE(RemoveFile(second).ok());
  EXPECT_EQ(ReadFileBytes(source).value_or(""), "the image");
  // A source that does not exist can be neither linked nor copied.
  EXPECT_FALSE(LinkOrCopyFile(dir / "没有.wim", second).ok());
  EXPECT_FALSE(FileExists(second));
}

TEST(FileSystem, NewDirRefusesAnExistingPath) {
  auto dir = test::MakeTempFolder();
  EXPECT_TRUE(CreateNewDir(dir / "one").ok());
  EXPECT_FALSE(CreateNewDir(dir / "one").ok());
}

TEST(FileSystem, ResolvedPathNamesTheObjectItself) {
  auto dir = test::MakeTempFolder();
  const std::string d(1, PathDelim());
  ASSERT_TRUE(CreateDirs(dir / "子目录").ok());
  test::WriteFileOrFail(dir / "子目录" + d + "文件.txt", "x");
  const std::string direct = ResolvedPath(dir / "子目录" + d + "文件.txt");
  ASSERT_FALSE(direct.empty());
  // The same file reached through "." and ".." resolves to the same path.
  EXPECT_EQ(ResolvedPath(dir / "子目录" + d + "." + d + ".." + d + "子目录" + d + "文件.txt"),
            direct);
  EXPECT_NE(direct.find("文件.txt"), std::string::npos) << direct;
  EXPECT_FALSE(ResolvedPath(dir / "子目录").empty());  // folders resolve too
  EXPECT_EQ(ResolvedPath(dir / "missing.txt"), "");
}

TEST(Sync, EventsAndTheInstanceLock) {
  Event manual(true, false);
  EXPECT_FALSE(manual.Wait(5));
  manual.Set();
  EXPECT_TRUE(manual.Wait(0));
  EXPECT_TRUE(manual.IsSet());
  Event automatic(false, true);
  EXPECT_TRUE(automatic.Wait(0));
  EXPECT_FALSE(automatic.IsSet());

  auto first = InstanceLock::Acquire("vk-test-instance-lock");
  ASSERT_TRUE(first.ok()) << first.error().text;
  EXPECT_FALSE((*first)->alreadyExisted());
  auto second = InstanceLock::Acquire("vk-test-instance-lock");
  ASSERT_TRUE(second.ok());
  EXPECT_TRUE((*second)->alreadyExisted());
}

}  // namespace vk::platform
