// velkaro disks, run as a process of the same build over image disks of the sandbox: the list
// in the USB page's form, the watch of disks arriving and leaving, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "disk/DiskManagerTestSupport.h"
#include "platform/FileSystem.h"
#include "support/CliProgram.h"
#include "support/TestSupport.h"

namespace vk {
namespace {

using test::kMiB;

TEST(CliDisks, ListsTheSandboxedImagesOneLineEach) {
  ASSERT_TRUE(platform::FileExists(test::CliProgram())) << test::CliProgram();
  auto folder = test::MakeTempFolder();
  const std::string fixed = folder / "fixed.img";
  const std::string stick = folder / "stick.img";
  test::MakeImage(fixed, 64 * kMiB);
  test::MakeImage(stick, 1536 * kMiB);  // sparse
  test::ScopedDiskSandbox sandbox({{fixed, false, "Acme Disk"},
                                   {folder / "absent.img", true, "Acme Gone"},
                                   {stick, true, "Kingston DataTraveler 3.0"}});

  auto run = test::RunCli({"disks"});
  ASSERT_TRUE(run.ok()) << run.error().text;
  EXPECT_EQ(run->exitCode, 0u) << run->bytes;
  EXPECT_EQ(test::OutputLines(run->bytes),
            (std::vector<std::string>{"(hd0) Acme Disk (64.0 MB)  fixed",
                                      "(hd2) Kingston DataTraveler 3.0 (1.5 GB)  removable"}));
}

TEST(CliDisks, WatchPrintsALineForEachArrivalAndRemoval) {
  auto folder = test::MakeTempFolder();
  const std::string stick = folder / "stick.img";
  test::ScopedDiskSandbox sandbox({{stick, true, "Acme Stick"}});

  // The watch takes its first look at some moment after it started, which the test cannot see;
  // so the stick comes and goes until the watch has reported two changes and ended.
  std::atomic<bool> done{false};
  Result<platform::CapturedOutput> run = MakeError("not run");
  std::thread watcher([&] {
    run = test::RunCli({"disks", "--watch", "--count", "2"});
    done = true;
  });
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  bool present = false;
  while (!done && std::chrono::steady_clock::now() < giveUp) {
    if (present)
      (void)platform::RemoveFile(stick);
    else
      test::MakeImage(stick, 2 * kMiB);
    present = !present;
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
  }
  // A watch that never ends is a failure; ctest's time-out ends the program then.
  EXPECT_TRUE(done) << "the watch did not end after two changes";
  watcher.join();
  ASSERT_TRUE(run.ok()) << run.error().text;
  EXPECT_EQ(run->exitCode, 0u) << run->bytes;
  const std::vector<std::string> lines = test::OutputLines(run->bytes);
  ASSERT_EQ(lines.size(), 2u) << run->bytes;
  const std::string arrived = "arrived: (hd0) Acme Stick (2.0 MB)  removable";
  const std::string removed = "removed: (hd0) Acme Stick (2.0 MB)  removable";
  // The two lines alternate, starting with whichever change came first after the watch began.
  EXPECT_TRUE((lines[0] == arrived && lines[1] == removed) ||
              (lines[0] == removed && lines[1] == arrived))
      << run->bytes;
}

TEST(CliDisks, RefusesWhatItCannotDo) {
  auto folder = test::MakeTempFolder();
  const struct {
    std::vector<std::string> args;
    std::string sandbox;
    uint32_t exitCode;
    std::string says;
  } cases[] = {
      {{"disks", "--bogus"}, "", 2, "usage: velkaro disks"},
      {{"disks", "--count", "2"}, "", 2, "--count goes with --watch"},
      {{"disks", "--watch", "--count", "0"}, "", 2, "usage: velkaro disks"},
      {{"disks"}, folder / "a.img|sideways", 1, "VELKARO_DISKS"},
  };
  for (const auto& c : cases) {
    test::ScopedDiskSandbox sandbox({});
    if (!c.sandbox.empty()) platform::SetEnv(platform::kSandboxVariable, c.sandbox);
    auto run = test::RunCli(c.args);
    ASSERT_TRUE(run.ok()) << run.error().text;
    EXPECT_EQ(run->exitCode, c.exitCode) << run->bytes;
    EXPECT_NE(run->bytes.find(c.says), std::string::npos) << run->bytes;
  }
}

}  // namespace
}  // namespace vk
