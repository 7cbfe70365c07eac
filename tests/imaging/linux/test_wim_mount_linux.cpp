// On Linux: TWinImagingClass lists the fixture files as wimlib-imagex info does, and the mount
// adapter mounts through wimlib-imagex and FUSE (read-write, committed back into a copy of the
// file), also through the command-line program.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "imaging/ImagingTestSupport.h"
#include "imaging/WimMountApi.h"
#include "imaging/uWinImagingClass.h"
#include "platform/Strings.h"
#include "support/CliProgram.h"
#include "support/TestSupport.h"

namespace vk::test {
namespace {

std::string MountFixture(const char* name) {
  return FixturesDir() + "imaging/" + name;
}

// "Key: value" lines of `wimlib-imagex info FILE 1`.
std::map<std::string, std::string> WimlibImageInfo(const std::string& file) {
  std::map<std::string, std::string> info;
  std::istringstream lines(RunTool("wimlib-imagex info '" + file + "' 1"));
  for (std::string line; std::getline(lines, line);) {
    const size_t colon = line.find(':');
    if (colon != std::string::npos)
      info[Trim(line.substr(0, colon))] = Trim(line.substr(colon + 1));
  }
  return info;
}

TEST(WinImagingClassLinux, LoadImageInfoSaysWhatWimlibSays) {
  TWinImagingClass imaging("");
  for (const char* file : {"none.wim", "xpress.wim", "lzx.wim", "solid.esd", "check.wim"}) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(imaging.LoadImageInfo(MountFixture(file))) << imaging.LastError();
    auto tool = WimlibImageInfo(MountFixture(file));
    ASSERT_EQ(imaging.ImageCount(), 1u);
    auto r = imaging.Get(0);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->Name, tool["Name"]);
    EXPECT_EQ(r->Description, tool["Description"]);
    EXPECT_EQ(std::to_string(r->DirCount), tool["Directory Count"]);
    EXPECT_EQ(std::to_string(r->FileCount), tool["File Count"]);
    EXPECT_EQ(std::to_string(r->TotalBytes), tool["Total Bytes"]);
    EXPECT_EQ(std::to_string(r->HardLinkBytes), tool["Hard Link Bytes"]);
  }
}

// Takes a FUSE mount away however the test ends, so that a failed check leaves no mount behind
// (the folders of a still-mounted file system cannot be removed).
struct FuseMountGuard {
  std::vector<std::string> folders;
  ~FuseMountGuard() {
    for (const std::string& folder : folders) {
      // Most of these folders were unmounted by the test itself; the tool then only says so.
      (void)platform::RunAndCapture(platform::JoinCommandLine({"fusermount", "-u", "-q", folder}),
                                    "", 4096);
    }
  }
};

TEST(WimMountLinux, MountsReadWriteThroughWimlibAndCommits) {
  auto api = imaging::WimMountApi::Load("");
  ASSERT_TRUE(Succeeded(api));
  // The machines that run the tests have FUSE (.ci/run installs fuse3): a machine without it
  // fails here with the reason, rather than passing over the read-write mount unseen.
  ASSERT_NE((*api)->Describe().find("FUSE)"), std::string::npos)
      << "FUSE is not usable here (package fuse3, /dev/fuse): " << (*api)->Describe();
  auto temp = MakeTempFolder();
  const std::string wim = temp / "copy.wim";
  ASSERT_TRUE(Succeeded(platform::CopyOneFile(MountFixture("lzx.wim"), wim, false)));
  const std::string mount = temp / "mount";
  FuseMountGuard guard{{mount, temp / "full"}};
  ASSERT_TRUE(Succeeded((*api)->Mount(wim, 1, mount, platform::TempDirectory())));
  EXPECT_EQ(wimtest::TreeDifference(wimtest::FixtureTree(), wimtest::ReadTree(mount)), "");
  WriteFileOrFail(mount + "/added.txt", "written through the mount\n");
  ASSERT_TRUE(Succeeded((*api)->Unmount(mount, wim, 1, true)));
  EXPECT_TRUE(wimtest::ReadTree(mount).empty());  // the mount point is empty again

  // The change is in the file now: the library lists one file more and the tool shows it.
  TWinImagingClass imaging("");
  ASSERT_TRUE(imaging.LoadImageInfo(wim)) << imaging.LastError();
  EXPECT_EQ(imaging.Get(0)->FileCount, 7);
  EXPECT_NE(RunTool("wimlib-imagex dir '" + wim + "' 1").find("/added.txt"), std::string::npos);

  // The command-line program: a mount on a folder with something in it is refused with the
  // reason; a fresh one mounts, and unmount without commit leaves the file as it was.
  ASSERT_TRUE(Succeeded(platform::CreateDirs(temp / "full")));
  WriteFileOrFail(temp / "full/keep.txt", "mine");
  auto refused = RunCli({"wim", "mount", wim, "1", temp / "full"});
  ASSERT_TRUE(Succeeded(refused));
  EXPECT_EQ(refused->exitCode, 1u);
  EXPECT_NE(refused->bytes.find("not empty"), std::string::npos) << refused->bytes;
  auto mounted = RunCli({"wim", "mount", wim, "1", mount});
  ASSERT_TRUE(Succeeded(mounted));
  ASSERT_EQ(mounted->exitCode, 0u) << mounted->bytes;
  EXPECT_TRUE(platform::FileExists(mount + "/added.txt"));
  ASSERT_TRUE(Succeeded(platform::RemoveFile(mount + "/added.txt")));
  auto unmounted = RunCli({"wim", "unmount", mount});
  ASSERT_TRUE(Succeeded(unmounted));
  EXPECT_EQ(unmounted->exitCode, 0u) << unmounted->bytes;
  ASSERT_TRUE(imaging.LoadImageInfo(wim)) << imaging.LastError();
  EXPECT_EQ(imaging.Get(0)->FileCount, 7);  // the removal was discarded
  auto again = RunCli({"wim", "unmount", mount});
  ASSERT_TRUE(Succeeded(again));
  EXPECT_EQ(again->exitCode, 1u) << again->bytes;
}

// Linux has no Windows imaging library to load: the answer is false and nothing is loaded.
TEST(WinImagingClassLinux, TheWindowsLibraryIsNotLoadedOnLinux) {
  EXPECT_FALSE(TWinImagingClass::LoadWimApi(ProgramDir() + "wimgapi.dll"));
  EXPECT_FALSE(TWinImagingClass::WimApiLoaded());
  Status refused = imaging::WimMountApi::LoadProcessLibrary("/nowhere/wimgapi.dll");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, kErrNotSupported);
  EXPECT_NE(refused.error().text.find("wimlib-imagex"), std::string::npos);
}

}  // namespace
}  // namespace vk::test
