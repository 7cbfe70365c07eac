// On Windows: the mount adapter loads the project's own wimgapi.dll from the program's folder
// and mounts by extraction through it; a commit is refused with the library's own words, an
// unmount without commit takes the image's files away, and TWinImagingClass goes the same way.
#include <gtest/gtest.h>

#include "imaging/ImagingTestSupport.h"
#include "imaging/WimMountApi.h"
#include "imaging/uWinImagingClass.h"
#include "support/TestSupport.h"

namespace vk::test {
namespace {

std::string WimgapiFixture(const char* name) {
  return FixturesDir() + "imaging" + platform::PathDelim() + name;
}

TEST(WimgapiWin32, MountAndUnmountThroughTheOwnLibrary) {
  auto api = imaging::WimMountApi::Load(ProgramDir());
  ASSERT_TRUE(Succeeded(api));
  EXPECT_NE((*api)->Describe().find("wimgapi.dll"), std::string::npos);
  auto temp = MakeTempFolder();
  const std::string mount = temp / "mount";
  ASSERT_TRUE(Succeeded((*api)->Mount(WimgapiFixture("xpress.wim"), 1, mount, temp.path())));
  EXPECT_EQ(wimtest::TreeDifference(wimtest::FixtureTree(), wimtest::ReadTree(mount)), "");

  Status commit = (*api)->Unmount(mount, WimgapiFixture("xpress.wim"), 1, true);
  ASSERT_FALSE(commit);
  EXPECT_NE(commit.error().text.find("writing side"), std::string::npos) << commit.error().text;
  EXPECT_EQ(commit.error().code, 50u);  // ERROR_NOT_SUPPORTED
  EXPECT_EQ(wimtest::TreeDifference(wimtest::FixtureTree(), wimtest::ReadTree(mount)), "");

  ASSERT_TRUE(Succeeded((*api)->Unmount(mount, WimgapiFixture("xpress.wim"), 1, false)));
  EXPECT_TRUE(wimtest::ReadTree(mount).empty());
  Status again = (*api)->Unmount(mount, WimgapiFixture("xpress.wim"), 1, false);
  ASSERT_FALSE(again);
  EXPECT_NE(again.error().text.find("no image is mounted"), std::string::npos)
      << again.error().text;

  // A damaged file is refused through the library with the library's reason, nothing written.
  const std::string damaged = temp / "damaged.wim";
  WriteFileOrFail(damaged, std::string("MSWIM\0\0\0", 8) + std::string(400, '\xff'));
  Status refused = (*api)->Mount(damaged, 1, temp / "other", temp.path());
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().text.find("WIMMountImage failed"), std::string::npos)
      << refused.error().text;
  EXPECT_FALSE(platform::PathExists(temp / "other"));
}

TEST(WimgapiWin32, WinImagingClassMountsInTheTemporaryFolder) {
  TWinImagingClass imaging(ProgramDir());
  auto temp = MakeTempFolder();  // inside the temporary folder
  const std::string mount = temp / "pe";
  ASSERT_TRUE(imaging.MountWimImage(WimgapiFixture("lzx.wim"), 1, mount)) << imaging.LastError();
  EXPECT_TRUE(platform::FileExists(mount + platform::PathDelim() + "readme.txt"));
  EXPECT_FALSE(imaging.UnmountWimImage(WimgapiFixture("lzx.wim"), 1, true, mount));
  EXPECT_NE(imaging.LastError().find("writing side"), std::string::npos) << imaging.LastError();
  ASSERT_TRUE(imaging.UnmountWimImage(WimgapiFixture("lzx.wim"), 1, false, mount))
      << imaging.LastError();
  EXPECT_TRUE(wimtest::ReadTree(mount).empty());
}

TEST(WimgapiWin32, MissingLibraryIsAClearFailure) {
  auto temp = MakeTempFolder();
  auto api = imaging::WimMountApi::Load(temp.path());
  ASSERT_FALSE(api);
  EXPECT_NE(api.error().text.find("wimgapi.dll does not exist"), std::string::npos)
      << api.error().text;
}

}  // namespace
}  // namespace vk::test
