/*
 * Builds the starting stick for upgrade and restore tests, runs tasks on it and checks the disk
 * afterwards. Each helper that touches a disk works on the StickTaskRig passed in, whose Steps
 * list is the shared record of progress texts. MakeStickLayout empties that list after
 * partitioning and RunThroughWorker empties it before queueing, so a test compares only the texts
 * of its own task. A task from NewKindTask is stepped by the caller, while RunThroughWorker pumps
 * the dispatcher on the calling thread until the queue is empty.
 */
#include "engine/UpgradeTestSupport.h"

#include <chrono>

#include "engine/uMakeStickTexts.h"
#include "engine/uStickPartitioning.h"
#include "engine/uTaskKinds.h"
#include "engine/uTaskTexts.h"
#include "fs/fat/FatVolume.h"
#include "platform/PhysicalDisk.h"
#include "support/TestSupport.h"
#include "support/media/SevenZipTestSupport.h"

namespace vk::test {

void MakeStickLayout(StickTaskRig& rig, bool efi) {
  {
    auto folder = MakeTempFolder();
    const std::string archive = folder / "Boot.7z";
    MakeArchive(archive, {{"UEFI/efi/boot/bootx64.efi", kUefiLoader}},
                rig.config().Settings().componentArchivePassword);
    rig.Install(archive, rig.config().FileDir, "Boot.7z");
  }
  TMakeStickParams params;
  params.Scheme = 0;
  params.Efi = efi;
  auto task = rig.NewTask(params);
  // A failed ASSERT returns from this helper only, so the calling test goes on unless it checks
  // for a fatal failure itself.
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
  // The callback holds the rig by reference, so the rig must outlive the task. Repeats in a row
  // collapse: the texts A, A, B, A are recorded as A, B, A.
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
  auto ended = [&](TTaskThread& task) {
    run.Ended.push_back(task.Kind);
    run.EndTexts.push_back(task.LastError());
  };
  w.Events.OnConfirmUpgradeDone = [&](TTaskThread& task) {
    run.ConfirmSucceeded = task.Succeeded;
    ended(task);
  };
  w.Events.OnUpgradeStickDone = ended;
  w.Events.OnRestoreStickDone = ended;
  const Status queued = w.StartTask(kind, [&](TTaskThread& task) {
    task.Disk = w.DiskManager().Find(StickTaskRig::kChosen);
    // Runs after the disk is set, so `fill` can rely on task.Disk or replace it.
    if (fill) fill(task);
  });
  EXPECT_TRUE(Succeeded(queued));
  if (!queued) return false;
  w.SetRunning(true);
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(4);
  while (w.QueuedTasks() != 0 && std::chrono::steady_clock::now() < end) w.Dispatcher().Pump(10);
  // Taken before the worker is stopped, so it tells whether the queue emptied within the four
  // minutes.
  const bool done = w.QueuedTasks() == 0;
  w.SetRunning(false);
  // The handlers refer to `run` and to the local `ended`, which they must not outlive.
  w.Events.OnConfirmUpgradeDone = nullptr;
  w.Events.OnUpgradeStickDone = nullptr;
  w.Events.OnRestoreStickDone = nullptr;
  return done;
}

std::vector<std::string> RestoreSteps() {
  return {kTextStickChecking, kTextStickPreparing, kTextStickRestoring, kTextStickFinalCheck,
          kTextFinalStep};
}

void ExpectOnePartitionOverDisk(StickTaskRig& rig, uint64_t diskBytes) {
  const StickTaskRig::Slot first = rig.MbrSlot(StickTaskRig::kChosen, 0);
  EXPECT_TRUE(first.type == 0x0B || first.type == 0x0C) << int(first.type);
  EXPECT_EQ(first.start, 2048u);
  // Allows up to one MiB lost to alignment at the end: on a 256 MiB disk the partition must reach
  // at least sector 522240 (255 MiB).
  EXPECT_GE((uint64_t{first.start} + first.count) * 512 + kStickMiB, diskBytes);
  for (int slot = 1; slot < 4; ++slot)
    EXPECT_EQ(rig.MbrSlot(StickTaskRig::kChosen, slot).type, 0) << "slot " << slot;
  auto disk = platform::PhysicalDisk::Open(StickTaskRig::kChosen, platform::DiskAccess::Read);
  ASSERT_TRUE(disk.ok());
  auto fat = bootmedia::fat::FatVolume::Open(**disk, uint64_t{first.start} * 512,
                                             uint64_t{first.count} * 512);
  EXPECT_TRUE(fat.ok()) << (fat.ok() ? "" : fat.error().text);
}

std::vector<std::string> OtherDigests(StickTaskRig& rig) {
  std::vector<std::string> digests = rig.Digests();
  // Later disks move down one index, so compare the result only with another result of this
  // function.
  digests.erase(digests.begin() + StickTaskRig::kChosen);
  return digests;
}

}  // namespace vk::test
