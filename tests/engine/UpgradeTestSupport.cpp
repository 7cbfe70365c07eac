#include "engine/UpgradeTestSupport.h"

#include <chrono>

#include "engine/uStickPartitioning.h"
#include "engine/uTaskKinds.h"

namespace vk::test {

void MakeStickLayout(StickTaskRig& rig, bool efi) {
  TMakeStickParams params;
  params.Scheme = 0;
  params.Efi = efi;
  auto task = rig.NewTask(params);
  ASSERT_TRUE(PartitionWithUdTool(*task, rig.Parts())) << task->LastError();
  rig.Rescan();
  rig.Steps.clear();
}

std::unique_ptr<TTaskThread> NewKindTask(StickTaskRig& rig, uint8_t kind, TTaskParams params) {
  auto task = std::make_unique<TTaskThread>(rig.worker());
  task->Kind = kind;
  task->Params = std::move(params);
  task->Disk = rig.worker().DiskManager().Find(StickTaskRig::kChosen);
  EXPECT_TRUE(task->Disk) << "the chosen disk is not listed";
  task->OnProgress = [&rig](TTaskThread&, const TTaskProgress& record) {
    if (rig.Steps.empty() || rig.Steps.back() != record.StatusText)
      rig.Steps.push_back(record.StatusText);
  };
  return task;
}

bool RunThroughWorker(StickTaskRig& rig, uint8_t kind,
                      const std::function<void(TTaskThread&)>& fill, WorkerRun& run) {
  TWorkThread& w = rig.worker();
  rig.Steps.clear();
  auto ended = [&](uint8_t k) {
    run.Ended.push_back(k);
    run.EndTexts.push_back(w.LastError());
  };
  w.Events.OnConfirmUpgradeDone = [&](uint8_t succeeded) {
    run.ConfirmSucceeded = succeeded;
    ended(tkConfirmUpgrade);
  };
  w.Events.OnUpgradeStickDone = [&](TTaskThread&) { ended(tkUpgradeStick); };
  w.Events.OnRestoreStickDone = [&](TTaskThread&) { ended(tkRestoreStick); };
  const bool queued = w.StartTask(kind, [&](TTaskThread& task) {
    task.Disk = w.DiskManager().Find(StickTaskRig::kChosen);
    if (fill) fill(task);
  });
  EXPECT_TRUE(queued) << w.LastError();
  if (!queued) return false;
  w.SetRunning(true);
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(4);
  while (w.QueuedTasks() != 0 && std::chrono::steady_clock::now() < end) w.Dispatcher().Pump(10);
  const bool done = w.QueuedTasks() == 0;
  w.SetRunning(false);
  w.Events.OnConfirmUpgradeDone = nullptr;
  w.Events.OnUpgradeStickDone = nullptr;
  w.Events.OnRestoreStickDone = nullptr;
  return done;
}

std::vector<std::string> OtherDigests(StickTaskRig& rig) {
  std::vector<std::string> digests = rig.Digests();
  digests.erase(digests.begin() + StickTaskRig::kChosen);
  return digests;
}

}  // namespace vk::test
