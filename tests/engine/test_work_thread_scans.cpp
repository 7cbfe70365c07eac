// The worker's disk scans on image disks of the disk sandbox: the start-up scan, the repeats of
// an unchanged scan, and scans caused by a stick image that appears while the worker runs.
#include <gtest/gtest.h>

#include <atomic>

#include "engine/test_work_thread_support.h"
#include "disk/uDiskManager.h"
#include "platform/DiskSandbox.h"
#include "platform/Process.h"
#include "platform/RawFile.h"

namespace vk {
namespace {

using test::WorkerHarness;

void MakeScanImage(const std::string& path, uint64_t size) {
  auto file = platform::RawFile::Open(path, platform::RawFile::Mode::CreateReadWrite);
  ASSERT_TRUE(file.ok()) << file.error().text;
  ASSERT_TRUE((*file)->SetSize(size).ok());
}

// Two fixed images and a stick image that is listed but not yet "plugged in".
class ScanHarness {
 public:
  ScanHarness() {
    const std::string root = h_.root();
    stick_ = root + "stick.img";
    MakeScanImage(root + "system.img", 32ull << 20);
    MakeScanImage(root + "data.img", 16ull << 20);
    previous_ = platform::GetEnv(platform::kSandboxVariable);
    platform::SetEnv(platform::kSandboxVariable, root + "system.img|fixed|Test System;" + root +
                                                     "data.img|fixed|Test Data;" + stick_ +
                                                     "|removable|Test Stick");
    TWorkThread& w = h_.worker();
    TTaskHandler scan = w.TaskHandler(tkScanDisks);
    w.SetTaskHandler(tkScanDisks, [this, scan](TTaskThread& task) {
      ++scans_;
      scan(task);
    });
    w.Events.OnDisksChanged = [this](TTaskThread& task) {
      ++changed_;
      lastCount_ = h_.worker().DiskManager().Count();
      lastWaitFirst_ = task.ParamsAs<TScanDisksParams>().WaitFirst;
    };
  }
  ~ScanHarness() {
    h_.worker().SetRunning(false);
    platform::SetEnv(platform::kSandboxVariable, previous_);
  }

  WorkerHarness h_;
  std::string stick_;
  std::string previous_;
  std::atomic<int> scans_{0};
  std::atomic<int> changed_{0};
  std::atomic<int> lastCount_{-1};
  std::atomic<bool> lastWaitFirst_{false};
};

TEST(WorkThreadScans, TheStartUpScanListsTheDisksAndAnUnchangedScanIsRepeatedThreeTimes) {
  ScanHarness s;
  TWorkThread& w = s.h_.worker();
  w.SetRunning(true);
  w.StartupScans();
  ASSERT_TRUE(s.h_.PumpUntil([&] { return s.changed_ == 1; }));
  EXPECT_EQ(s.scans_.load(), 1);
  EXPECT_EQ(s.lastCount_.load(), 2);
  ASSERT_TRUE(w.DiskManager().Find(1));
  EXPECT_EQ(w.DiskManager().Find(1)->Name, "Test Data");
  EXPECT_EQ(w.DiskManager().Find(1)->IsNew, 0) << "nothing is new after the first scan";

  // A device event that changes nothing: the scan and three repeats, then the event.
  ASSERT_TRUE(test::Succeeded(w.StartScanDisks(true, true)));
  ASSERT_TRUE(s.h_.PumpUntil([&] { return s.changed_ == 2; }));
  EXPECT_EQ(s.scans_.load(), 5);
  EXPECT_TRUE(s.lastWaitFirst_.load());
  EXPECT_EQ(w.ScanRepeat, 0);
  // And no further scan after it.
  s.h_.PumpFor(1500);
  EXPECT_EQ(s.scans_.load(), 5);
}

TEST(WorkThreadScans, AStickThatAppearsIsScannedAndAnnouncedUnlessAUserTaskRuns) {
  ScanHarness s;
  TWorkThread& w = s.h_.worker();
  w.SetRunning(true);
  w.StartupScans();
  ASSERT_TRUE(s.h_.PumpUntil([&] { return s.changed_ == 1; }));

  // The stick is plugged in: the device notifier makes the worker scan, after a second's wait.
  MakeScanImage(s.stick_, 8ull << 20);
  ASSERT_TRUE(s.h_.PumpUntil([&] { return s.changed_ == 2; }));
  EXPECT_EQ(s.lastCount_.load(), 3);
  EXPECT_TRUE(s.lastWaitFirst_.load());
  TDiskRef stick = w.DiskManager().Find(2);
  ASSERT_TRUE(stick);
  EXPECT_EQ(stick->IsNew, 1);
  EXPECT_EQ(stick->DiskClass, dcRemovable);
  const int scansBefore = s.scans_;

  // While a user task runs, pulling the stick queues no scan.
  platform::Event release;
  std::atomic<bool> entered{false};
  w.SetTaskHandler(tkRestoreStick, [&](TTaskThread& task) {
    entered = true;
    while (!release.IsSet() && !task.WaitCancelled(5)) {
    }
  });
  ASSERT_TRUE(
      test::Succeeded(w.StartTask(tkRestoreStick, [&](TTaskThread& task) { task.Disk = stick; })));
  ASSERT_TRUE(s.h_.PumpUntil([&] { return entered.load() && w.IsBusy(); }));
  ASSERT_TRUE(platform::RemoveFile(s.stick_).ok());
  // The notifier looks every quarter of a second; give it several looks.
  s.h_.PumpFor(1500);
  EXPECT_EQ(s.scans_.load(), scansBefore);
  release.Set();
  ASSERT_TRUE(s.h_.PumpUntil([&] { return !w.IsBusy(); }));
}

}  // namespace
}  // namespace vk
