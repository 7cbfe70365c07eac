#include "engine/uTaskThread.h"

#include <cstdio>
#include <random>

#include "app/uAppConfig.h"
#include "app/uAppTexts.h"
#include "engine/uWorkThread.h"
#include "engine/uTaskTexts.h"
#include "disk/uBooticeClass.h"
#include "disk/uDiskManager.h"
#include "disk/uGDiskClass.h"
#include "disk/uPartAssistClass.h"
#include "disk/uPartitionManager.h"
#include "platform/Strings.h"

namespace vk {

TTaskThread::TTaskThread(TWorkThread& owner)
    : Owner(owner), CancelFlag(std::make_shared<std::atomic<uint8_t>>(0)) {
  Progress.Max = 100;
}

TTaskThread::~TTaskThread() {
  if (thread_.joinable()) {
    Cancel();
    thread_.join();
  }
}

void TTaskThread::Start() {
  if (started_.exchange(true)) return;
  thread_ = std::thread([this] { Run(); });
}

void TTaskThread::Cancel() {
  terminated_ = true;
  CancelEvent.Set();
  CancelFlag->store(1);
}

bool TTaskThread::WaitCancelled(uint32_t ms) {
  if (terminated_) return true;
  CancelEvent.Wait(ms);
  return terminated_.load();
}

void TTaskThread::Run() {
  Execute();
  // The last act of the thread: from here on the worker may free the task.
  ended_.Set();
}

void TTaskThread::Execute() {
  StartedEvent.Set();
  Progress.Kind = Kind;
  Progress.Disk = Disk;
  // The task's error text starts empty at creation; the worker's LastError is left alone here,
  // because another task's end may just have put its text there for the pages to read.
  if (terminated_) return;

  if (TaskKindInfo(Kind).componentCheck && !RunComponentPrelude(*this)) {
    // The prelude has ended the task with its message; it still tells the main thread.
    SignalDone();
    return;
  }
  if (terminated_) return;

  if (TTaskHandler handler = Owner.TaskHandler(Kind)) {
    handler(*this);
  } else {
    SetLastError(kTextTaskUnavailable);
  }
  if (Kind == tkMakeStick || Kind == tkUpgradeStick) FinishStickBuild();
  SignalDone();
}

TStickBuildEnd* TTaskThread::StickBuildEnd() {
  if (auto* make = std::get_if<TMakeStickParams>(&Params)) return make;
  if (auto* upgrade = std::get_if<TUpgradeStickParams>(&Params)) return upgrade;
  return nullptr;
}

void TTaskThread::SetLastError(std::string text) {
  lastError_.With([&](std::string& value) { value = std::move(text); });
}

void TTaskThread::ReportProgress(std::string_view text, int64_t fromPercent, uint32_t durationMs,
                                 int64_t toPercent) {
  Progress.SubKind = SubKind;
  Progress.SetStatusText(text);
  Progress.Position = fromPercent;
  Progress.Target = toPercent;
  Progress.DurationMs = durationMs;
  if (text == kTextFinalStep) finalStep_ = true;
  if (OnProgress) OnProgress(*this, Progress);
}

void TTaskThread::AddBytesWritten(uint64_t bytes) {
  Progress.BytesWritten += static_cast<int64_t>(bytes);
  if (OnBytesWritten) OnBytesWritten(Progress.BytesWritten);
}

void TTaskThread::SignalDone() {
  if (terminated_ || signalled_.exchange(true)) return;
  Owner.Synchronize([this] {
    // Cancel may have come between the check above and this call on the main thread; a
    // cancelled task does not report its end.
    if (!terminated_ && OnDone) OnDone(*this);
  });
}

void TTaskThread::FinishStickBuild() {
  TStickBuildEnd* end = StickBuildEnd();
  if (terminated_ || finalStep_ || !end) return;
  const int number = DiskNumber();
  if (number >= 0 && Owner.DiskManager().IsDiskPresent(number)) {
    if (Trim(LastError()).empty()) {
      end->Failed = true;
      char text[512];
      std::snprintf(text, sizeof(text), kTextStickUnfinished, static_cast<int>(Progress.Position),
                    "\r\n");
      SetLastError(text);
    }
    return;
  }
  // The stick is gone: nothing can be retried on it.
  end->Failed = false;
  SetLastError(Trim(std::string(kTextStickUnusable) + LastError()));
}

bool TTaskThread::WaitDiskReady() {
  TDiskManager& disks = Owner.DiskManager();
  // While another program holds the stick. A stick that was pulled out meanwhile is not "held"
  // any more: without that test the wait would never end for a stick that is gone.
  while (Disk && disks.IsDiskPresent(Disk->Number) && disks.IsDiskBusy(Disk->Number)) {
    if (WaitCancelled(100)) break;
  }
  if (terminated_) return false;
  if (!Disk) return false;
  bool present = false;
  for (int attempt = 0; attempt < 4; ++attempt) {
    present = disks.IsDiskPresent(Disk->Number);
    if (present) return true;
    if (WaitCancelled(1000)) return false;
  }
  return present;
}

// Why the preparation may leave the layout unread: each step after it reads the layout it needs.
constexpr const char* kStepsReadAgain = "the steps that follow read the layout they need";

bool TTaskThread::PrepareDisk() {
  if (!Disk) return false;
  const int number = Disk->Number;
  TPartitionManager& partitions = Owner.PartitionManager();
  // A stick without a first partition, or with one that carries no file system the system can
  // see (no used and no free bytes), gets one primary partition over the whole disk.
  const TPartitionInfo* first = partitions.Item(number, 0);
  if (!first || (first->UsedBytes == 0 && first->FreeBytes == 0)) {
    // A failure here shows in the steps that follow; the disk tool keeps its own text.
    if (Owner.GDisk().CreatePartition(number, 0, 0))
      IgnoreFailure(partitions.ReadDisk(number), kStepsReadAgain);
  }
  if (!WaitDiskReady()) return false;
  // The partition tool marks a partition without a drive letter; the boot tool gives it one.
  if (Owner.PartAssist().ReadFirstPartitionMark(number).value_or(false) &&
      Owner.Bootice().AssignLetter(number, 0))
    IgnoreFailure(partitions.ReadDisk(number), kStepsReadAgain);
  return WaitDiskReady();
}

bool RunComponentPrelude(TTaskThread& task) {
  TWorkThread& worker = task.Owner;
  if (!worker.Config().InstalledEdition) {
    // The complete edition carries every component: nothing to download, both lists complete.
    task.Succeeded = 1;
    return true;
  }
  const TTaskKindInfo& info = TaskKindInfo(task.Kind);
  if (worker.Hooks.componentPrelude) {
    const bool run = worker.Hooks.componentPrelude(
        task, ComponentMaskFor(task.Kind, worker.Config().PEVersion), info.needsBranchList);
    return run || task.Kind == tkComputerInfo;
  }
  // Without the update adapter the installed edition cannot check or fetch its components.
  if (task.Kind == tkComputerInfo) return true;
  task.SetLastError(texts::FormatText(kTextComponentsIncomplete,
                                      {"\r\n", worker.Config().Settings().aboutUrl}));
  return false;
}

std::string NewOperationId() {
  std::random_device random;
  std::uniform_int_distribution<int> digit(0, 15);
  std::string id;
  for (int i = 0; i < 32; ++i) id += "0123456789abcdef"[digit(random)];
  return id;
}

}  // namespace vk
