// The background worker with real threads: the busy report, cancelling by kind mask, the
// creeping progress bar, the progress relay and the connectivity status. The task kinds' own
// work is given by handlers of the tests (the worker runs whatever handler a kind has); the
// clock is set by the tests where they count milliseconds.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/test_work_thread_support.h"
#include "engine/uTaskTexts.h"

namespace vk {
namespace {

using test::WorkerHarness;

// A handler that stays in its task until the gate opens or the task is cancelled.
struct Gate {
  platform::Event open{true, false};
  std::atomic<int> entered{0};
  std::atomic<int> left{0};
  TTaskHandler Handler() {
    return [this](TTaskThread& task) {
      ++entered;
      while (!open.IsSet() && !task.WaitCancelled(5)) {
      }
      ++left;
    };
  }
};

TEST(WorkThreadBusy, OnlyStartedUserTasksMakeTheWorkerBusy) {
  WorkerHarness h;
  TWorkThread& w = h.worker();
  Gate quiet;
  Gate user;
  const std::vector<uint8_t> quietKinds = {tkScanDisks, tkStartupInit, tkCheckUpdate,
                                           tkComputerInfo, tkUpdateComponents};
  for (uint8_t kind : quietKinds) w.SetTaskHandler(kind, quiet.Handler());
  w.SetTaskHandler(tkRestoreStick, user.Handler());

  // Queued but not started: nothing runs yet.
  ASSERT_TRUE(test::Succeeded(w.StartTask(tkRestoreStick)));
  EXPECT_FALSE(w.IsBusy());
  w.CancelTasks(TaskKindBit(tkRestoreStick));
  EXPECT_EQ(w.QueuedTasks(), 0u);

  w.SetRunning(true);
  for (uint8_t kind : quietKinds) ASSERT_TRUE(test::Succeeded(w.StartTask(kind)));
  ASSERT_TRUE(h.PumpUntil([&] { return quiet.entered == static_cast<int>(quietKinds.size()); }));
  EXPECT_FALSE(w.IsBusy());

  ASSERT_TRUE(test::Succeeded(w.StartTask(tkRestoreStick)));
  ASSERT_TRUE(h.PumpUntil([&] { return user.entered == 1; }));
  EXPECT_TRUE(w.IsBusy());

  user.open.Set();
  // Ended tasks are no longer busy, even before the loop has freed them.
  ASSERT_TRUE(h.PumpUntil([&] { return !w.IsBusy(); }));
  quiet.open.Set();
  w.SetRunning(false);
  EXPECT_EQ(w.QueuedTasks(), 0u);
}

TEST(WorkThreadCancel, MaskCancelsOnlyItsKindsAndWaitsUntilBothHaveEnded) {
  WorkerHarness h;
  TWorkThread& w = h.worker();
  std::atomic<bool> systemLeft{false};
  std::atomic<bool> dataSawCancel{false};
  std::atomic<bool> dataLeft{false};
  std::atomic<int> backupsEntered{0};
  platform::Event dataMayLeave;
  Gate files;
  w.SetTaskHandler(tkReinstallSystemBackup, [&](TTaskThread& task) {
    ++backupsEntered;
    task.CancelEvent.Wait();
    systemLeft = true;
  });
  // The data backup takes its time to stop after it was told to.
  w.SetTaskHandler(tkReinstallDataBackup, [&](TTaskThread& task) {
    ++backupsEntered;
    task.CancelEvent.Wait();
    dataSawCancel = true;
    dataMayLeave.Wait();
    dataLeft = true;
  });
  w.SetTaskHandler(tkBackupFiles, files.Handler());
  std::atomic<int> filesDone{0};
  w.Events.OnFilesDone = [&](uint8_t) { ++filesDone; };
  std::atomic<int> backupDone{0};
  w.Events.OnReinstallBackupDone = [&](uint8_t) { ++backupDone; };

  w.SetRunning(true);
  ASSERT_TRUE(test::Succeeded(w.StartTask(tkReinstallSystemBackup)));
  ASSERT_TRUE(test::Succeeded(w.StartTask(tkReinstallDataBackup)));
  ASSERT_TRUE(test::Succeeded(w.StartTask(tkBackupFiles)));
  ASSERT_TRUE(h.PumpUntil([&] { return files.entered == 1 && w.IsBusy(); }));
  ASSERT_TRUE(h.PumpUntil([&] {
    return w.QueuedTasks() == 3 && w.IsBusy();
  }));
  // Both backups are inside their handlers. A task cancelled between its start and its handler
  // rightly never runs the handler, which is not what this test is about.
  ASSERT_TRUE(h.PumpUntil([&] { return backupsEntered == 2; }));

  std::atomic<bool> cancelReturned{false};
  std::thread canceller([&] {
    EXPECT_EQ(0x6000u, TaskKindBit(tkReinstallSystemBackup) | TaskKindBit(tkReinstallDataBackup));
    w.CancelTasks(0x6000);
    cancelReturned = true;
  });
  // No assertion may leave the test before the canceller has been joined.
  EXPECT_TRUE(h.PumpUntil([&] { return systemLeft && dataSawCancel; }));
  // One matched task is still on its way out: the cancel cannot have returned.
  EXPECT_FALSE(cancelReturned.load());
  dataMayLeave.Set();
  EXPECT_TRUE(h.PumpUntil([&] { return cancelReturned.load(); }));
  canceller.join();
  EXPECT_TRUE(dataLeft.load());
  // Both matched tasks were freed; the file backup was not touched.
  EXPECT_EQ(w.QueuedTasks(), 1u);
  EXPECT_EQ(files.left.load(), 0);
  EXPECT_EQ(backupDone.load(), 0);

  files.open.Set();
  ASSERT_TRUE(h.PumpUntil([&] { return filesDone == 1; }));
  w.SetRunning(false);
}

// A tick source the test moves by hand.
struct ManualClock {
  std::atomic<uint64_t> now{100000};
  platform::ScopedTickSource source{[this] { return now.load(); }};
};

TTaskProgress StickRecord(int64_t from, int64_t to, uint32_t durationMs) {
  TTaskProgress record;
  record.Kind = tkMakeStick;
  record.SetStatusText("正在写入UD区");
  record.Position = from;
  record.Target = to;
  record.DurationMs = durationMs;
  return record;
}

TEST(WorkThreadProgress, TheBarCreepsOneStepPerIntervalAndStopsOneBelowTheTarget) {
  ManualClock clock;
  WorkerHarness h;
  TWorkThread& w = h.worker();
  std::vector<int64_t> shown;
  w.Events.OnProgress = [&](const TTaskProgress& record) { shown.push_back(record.Position); };

  // 1000 ms for 10 steps from 10 to 20: one step every 100 ms.
  w.RelayProgress(StickRecord(10, 20, 1000), true);
  EXPECT_EQ(w.ProgressRecord().StampTick, 100000u);
  EXPECT_EQ(w.ProgressRecord().StartPosition, 10);
  ASSERT_EQ(shown, std::vector<int64_t>({10}));

  clock.now = 100099;
  w.AnimateProgress();
  EXPECT_EQ(w.ProgressRecord().Position, 10);
  clock.now = 100100;
  w.AnimateProgress();
  EXPECT_EQ(w.ProgressRecord().Position, 11);
  // The interval counts from the last step, not from the announcement.
  clock.now = 100150;
  w.AnimateProgress();
  EXPECT_EQ(w.ProgressRecord().Position, 11);
  clock.now = 100200;
  w.AnimateProgress();
  EXPECT_EQ(w.ProgressRecord().Position, 12);

  for (int i = 0; i < 50; ++i) {
    clock.now += 100;
    w.AnimateProgress();
  }
  EXPECT_EQ(w.ProgressRecord().Position, 19);
  EXPECT_EQ(shown.back(), 19);
  EXPECT_EQ(shown.size(), 10u);  // the announcement and nine steps
  // The stamp of the announcement is kept: animation does not restamp.
  EXPECT_EQ(w.ProgressRecord().StampTick, 100000u);

  // The next announcement starts a new step with its own interval: 3 steps in 900 ms.
  clock.now += 5;
  w.RelayProgress(StickRecord(20, 23, 900), true);
  clock.now += 299;
  w.AnimateProgress();
  EXPECT_EQ(w.ProgressRecord().Position, 20);
  clock.now += 1;
  w.AnimateProgress();
  EXPECT_EQ(w.ProgressRecord().Position, 21);
}

TEST(WorkThreadProgress, OnlyStickRestoreLocalEntryAndIsoRecordsAreAnimated) {
  ManualClock clock;
  WorkerHarness h;
  TWorkThread& w = h.worker();
  struct Case {
    uint8_t kind;
    bool animated;
  };
  const Case cases[] = {{2, true},  {3, true},  {4, true},  {5, true},  {6, true},
                        {26, true}, {0, false}, {1, false}, {7, false}, {11, false},
                        {12, false}, {13, false}, {22, false}};
  for (const Case& c : cases) {
    TTaskProgress record = StickRecord(0, 100, 1000);
    record.Kind = c.kind;
    w.RelayProgress(record, true);
    clock.now += 10000;
    w.AnimateProgress();
    EXPECT_EQ(w.ProgressRecord().Position, c.animated ? 1 : 0) << "kind " << int(c.kind);
  }
  // Without a duration, or without a stamp (a record that did not come from a task), nothing
  // moves either.
  w.RelayProgress(StickRecord(0, 100, 0), true);
  clock.now += 10000;
  w.AnimateProgress();
  EXPECT_EQ(w.ProgressRecord().Position, 0);
  w.RelayProgress(StickRecord(0, 100, 1000), false);
  clock.now += 10000;
  w.AnimateProgress();
  EXPECT_EQ(w.ProgressRecord().Position, 0);
}

TEST(WorkThreadProgress, ADownloadRecordDuringAStickBuildIsRelayedAsItCame) {
  ManualClock clock;
  WorkerHarness h;
  TWorkThread& w = h.worker();
  std::vector<TTaskProgress> shown;
  w.Events.OnProgress = [&](const TTaskProgress& record) { shown.push_back(record); };

  w.RelayProgress(StickRecord(30, 45, 1500), true);
  TTaskProgress download;
  download.Kind = kDownloadProgressKind;
  download.Max = 52428800;
  download.Position = 1048576;
  download.SubKind = 7;
  clock.now += 40;
  w.RelayProgress(download, false);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].Kind, kDownloadProgressKind);
  EXPECT_EQ(shown[1].Max, 52428800);
  EXPECT_EQ(shown[1].Position, 1048576);
  EXPECT_EQ(shown[1].SubKind, 7);
  // An adapter's record is not stamped: the bar of a download is never animated.
  EXPECT_EQ(shown[1].StampTick, 0u);
  EXPECT_TRUE(shown[1].StatusText.empty());

  // The stick's next announcement animates again from its own stamp.
  w.RelayProgress(StickRecord(45, 47, 200), true);
  clock.now += 100;
  w.AnimateProgress();
  EXPECT_EQ(w.ProgressRecord().Kind, tkMakeStick);
  EXPECT_EQ(w.ProgressRecord().Position, 46);
}

// A network the test describes: what the system and its network-list manager say, and a probe
// whose answer the test gives.
class ScriptedNetwork final : public TConnectivityChecker {
 public:
  struct State {
    bool systemConnected = true;
    bool hasNetworkList = true;
    TNetworkListAnswer answer{true, true};
    std::string address;
    bool probing = false;
    int probes = 0;
    std::function<void(bool)> done;
  };
  explicit ScriptedNetwork(std::shared_ptr<State> state) : state_(std::move(state)) {}

  bool SystemConnected() override { return state_->systemConnected; }
  Result<TNetworkListAnswer> NetworkList() override {
    if (!state_->hasNetworkList) return MakeError("none");
    return state_->answer;
  }
  bool Probing() const override { return state_->probing; }
  bool HasAddress() const override { return !state_->address.empty(); }
  void SetAddress(const std::string& url) override { state_->address = url; }
  Status StartProbe(std::function<void(bool)> done) override {
    state_->probing = true;
    ++state_->probes;
    state_->done = std::move(done);
    return Status::Ok();
  }

 private:
  std::shared_ptr<State> state_;
};

TEST(WorkThreadStatus, TheCompleteEditionShowsStatusSixAndStartsNoOnlineWork) {
  ManualClock clock;
  auto net = std::make_shared<ScriptedNetwork::State>();
  WorkerHarness h(std::make_unique<ScriptedNetwork>(net));
  TWorkThread& w = h.worker();
  std::vector<uint8_t> statuses;
  w.Events.OnStatusChanged = [&](uint8_t code) { statuses.push_back(code); };
  int onlineServices = 0;
  w.Hooks.startOnlineServices = [&] { ++onlineServices; };
  Gate update;
  w.SetTaskHandler(tkCheckUpdate, update.Handler());
  w.SetTaskHandler(tkUpdateComponents, update.Handler());

  for (int turn = 0; turn < 3; ++turn) {
    w.CheckConnectivity();
    clock.now += 1500;
  }
  EXPECT_EQ(statuses, std::vector<uint8_t>({6}));
  EXPECT_EQ(w.Status(), 6);
  EXPECT_STREQ(kStatusTexts[w.Status()], "全部组件完整");
  EXPECT_EQ(w.QueuedTasks(), 0u);
  EXPECT_EQ(onlineServices, 0);
  EXPECT_EQ(net->probes, 0);
  EXPECT_FALSE(w.IsOnline());
}

TEST(WorkThreadStatus, TheInstalledEditionFollowsTheNetworkAtMostOnceASecond) {
  ManualClock clock;
  auto net = std::make_shared<ScriptedNetwork::State>();
  WorkerHarness h(std::make_unique<ScriptedNetwork>(net));
  h.config().InstalledEdition = true;
  TWorkThread& w = h.worker();
  std::vector<uint8_t> statuses;
  w.Events.OnStatusChanged = [&](uint8_t code) { statuses.push_back(code); };
  int onlineServices = 0;
  w.Hooks.startOnlineServices = [&] { ++onlineServices; };
  Gate update;
  w.SetTaskHandler(tkCheckUpdate, update.Handler());
  w.SetTaskHandler(tkUpdateComponents, update.Handler());

  // The manager reports the internet: online at once, no probe, one update check queued.
  w.CheckConnectivity();
  EXPECT_EQ(statuses, std::vector<uint8_t>({2}));
  EXPECT_EQ(w.QueuedTasks(), 1u);
  EXPECT_EQ(onlineServices, 1);
  EXPECT_EQ(net->probes, 0);
  EXPECT_TRUE(w.IsOnline());

  // The cable is pulled: nothing happens within the second, then offline (status 4).
  net->systemConnected = false;
  clock.now += 999;
  w.CheckConnectivity();
  EXPECT_EQ(statuses.size(), 1u);
  clock.now += 1;
  w.CheckConnectivity();
  EXPECT_EQ(statuses, std::vector<uint8_t>({2, 4}));
  EXPECT_FALSE(w.IsOnline());

  // Back again: a new change, and one more update task.
  net->systemConnected = true;
  clock.now += 1000;
  w.CheckConnectivity();
  EXPECT_EQ(statuses, std::vector<uint8_t>({2, 4, 2}));
  EXPECT_EQ(w.QueuedTasks(), 2u);

  // In branch mode the offline status is 5.
  h.config().BranchMode = true;
  net->systemConnected = false;
  clock.now += 1000;
  w.CheckConnectivity();
  EXPECT_EQ(statuses.back(), 5);
  EXPECT_STREQ(kStatusTexts[5], "离线状态，可以使用本地功能");
  w.CancelTasks(0);
}

TEST(WorkThreadStatus, WithoutInternetFromTheSystemOneProbeAtATimeDecides) {
  ManualClock clock;
  auto net = std::make_shared<ScriptedNetwork::State>();
  net->answer = {true, false};
  WorkerHarness h(std::make_unique<ScriptedNetwork>(net));
  h.config().InstalledEdition = true;
  h.config().VersionChanged = true;
  TWorkThread& w = h.worker();
  std::vector<uint8_t> statuses;
  w.Events.OnStatusChanged = [&](uint8_t code) { statuses.push_back(code); };
  // The update adapter's component check finds everything in place.
  w.Hooks.componentPrelude = [](TTaskThread&, uint8_t mask, bool needsBranchList) {
    EXPECT_EQ(mask, 3);
    EXPECT_TRUE(needsBranchList);
    return true;
  };
  std::atomic<int> componentTasks{0};
  w.SetTaskHandler(tkUpdateComponents, [&](TTaskThread& task) {
    EXPECT_TRUE(task.ParamsAs<TUpdateParams>().Silent);
    ++componentTasks;
  });

  w.CheckConnectivity();
  EXPECT_EQ(statuses, std::vector<uint8_t>({1}));
  EXPECT_EQ(net->address, h.config().Settings().probeUrl);
  EXPECT_EQ(net->probes, 1);
  clock.now += 5000;
  w.CheckConnectivity();
  EXPECT_EQ(net->probes, 1);  // still probing

  // The probe answers on its own thread; its status event comes to this thread meanwhile.
  std::atomic<bool> answered{false};
  std::thread probe([&] {
    net->done(true);
    answered = true;
  });
  ASSERT_TRUE(h.PumpUntil([&] { return answered.load(); }));
  probe.join();
  net->probing = false;
  EXPECT_EQ(statuses, std::vector<uint8_t>({1, 2}));
  // The program's version changed since the last run: the components are updated.
  EXPECT_EQ(w.QueuedTasks(), 1u);
  w.ServiceQueue();
  ASSERT_TRUE(h.PumpUntil([&] { return componentTasks == 1; }));
  w.CancelTasks(0);
}

}  // namespace
}  // namespace vk
