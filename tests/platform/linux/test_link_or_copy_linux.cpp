// LinkOrCopyFile on Linux: on one volume the second name is a hard link (no byte is written); to
// another volume, where no link can exist, the bytes are copied.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "platform/FileSystem.h"
#include "support/TestSupport.h"

namespace vk::platform {

namespace {

struct stat LinkedFileStat(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

}  // namespace

TEST(LinkOrCopyLinux, OneVolumeLinksAnotherCopies) {
  auto dir = test::MakeTempFolder();
  const std::string source = dir / "10PE64.wim";
  test::WriteFileOrFail(source, "the image");
  const std::string linked = dir / "winpe_x64.wim";
  ASSERT_TRUE(LinkOrCopyFile(source, linked).ok());
  EXPECT_EQ(LinkedFileStat(linked).st_ino, LinkedFileStat(source).st_ino);
  EXPECT_EQ(LinkedFileStat(source).st_nlink, 2u);

  // /dev/shm is a memory file system of its own: a link from there into the test's folder on
  // disk is impossible (EXDEV), so the file is copied.
  ASSERT_TRUE(std::filesystem::is_directory("/dev/shm")) << "this test needs /dev/shm";
  auto made = TempFolder::Create("vktest", "/dev/shm");
  ASSERT_TRUE(made.ok()) << made.error().text;
  const TempFolder& other = *made;
  ASSERT_NE(LinkedFileStat(other.path()).st_dev, LinkedFileStat(dir.path()).st_dev);
  const std::string far = other / "8PE32.wim";
  test::WriteFileOrFail(far, "the other image");
  const std::string copied = dir / "winpe_x86.wim";
  ASSERT_TRUE(LinkOrCopyFile(far, copied).ok());
  EXPECT_NE(LinkedFileStat(copied).st_ino, LinkedFileStat(far).st_ino);
  EXPECT_EQ(LinkedFileStat(far).st_nlink, 1u);
  EXPECT_EQ(ReadFileBytes(copied).value_or(""), "the other image");
}

}  // namespace vk::platform
