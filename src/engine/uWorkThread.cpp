/*
 * Runs the program's long operations: StartTask builds a task for a kind and queues it, and a loop
 * thread starts it, frees it after its end and meanwhile watches connectivity and creeps the
 * progress position forward. Each task works on its own thread, looks up its handler here by kind,
 * and reaches the main thread through the dispatcher to report its end. Queue, progress record and
 * animation tick share one lock, while the connectivity state is written by both the loop and the
 * probe's callback. Stopping must keep the dispatcher pumping, because the loop or a task may be
 * waiting for a call on the main thread.
 */
#include "engine/uWorkThread.h"

#include <algorithm>

#include "app/uAppConfig.h"
#include "bootmedia/uCustomDiyClass.h"
#include "bootmedia/uFbinstClass.h"
#include "bootmedia/uGrubInstClass.h"
#include "bootmedia/uOscdimgClass.h"
#include "bootmedia/uQemuClass.h"
#include "engine/uLocalPETasks.h"
#include "engine/uMakeIsoTask.h"
#include "engine/uMakeStickTask.h"
#include "engine/uConfirmUpgradeTask.h"
#include "engine/uRestoreStickTask.h"
#include "engine/uUpgradeStickTask.h"
#include "engine/uSimulatedBootTask.h"
#include "engine/uTaskTexts.h"
#include "tooling/uSevenZipClass.h"
#include "disk/uBooticeClass.h"
#include "disk/uDiskManager.h"
#include "disk/uGDiskClass.h"
#include "disk/uPartAssistClass.h"
#include "disk/uDiskNotifier.h"
#include "disk/uPartitionManager.h"
#include "localboot/uBCDEditClass.h"
#include "localboot/uLocalPEManagerClass.h"
#include "platform/Clock.h"

namespace vk {

// Several adapters receive references to others, for example disks_ to *partitions_ and localPE_
// to *bcdEdit_. The declaration order of the members in the class decides which is built first,
// not the order of this list, so moving a declaration can hand out a null dereference. A null
// checker is replaced by the default one.
TWorkThread::TWorkThread(TAppConfig& config, platform::Dispatcher& dispatcher,
                         std::unique_ptr<TConnectivityChecker> checker)
    : config_(config),
      dispatcher_(dispatcher),
      checker_(checker ? std::move(checker) : MakeConnectivityChecker()),
      partitions_(std::make_unique<TPartitionManager>()),
      disks_(std::make_unique<TDiskManager>(*partitions_)),
      notifier_(std::make_unique<TDiskNotifier>()),
      fbinst_(std::make_unique<TFbinstClass>(config)),
      sevenZip_(std::make_unique<TSevenZipClass>(config)),
      gdisk_(std::make_unique<TGDiskClass>(config)),
      partAssist_(std::make_unique<TPartAssistClass>(config)),
      bootice_(std::make_unique<TBooticeClass>(config)),
      bcdEdit_(std::make_unique<TBCDEditClass>(config, *disks_, *partitions_)),
      customDiy_(std::make_unique<TCustomDiyClass>(config, *sevenZip_)),
      grubInst_(std::make_unique<TGrubInstClass>(config, [this] { return disks_->BootDiskNumber(); })),
      oscdimg_(std::make_unique<TOscdimgClass>(config)),
      qemu_(std::make_unique<TQemuClass>(config, *sevenZip_)),
      localPE_(std::make_unique<TLocalPEManagerClass>(config, *bcdEdit_, *disks_, *partitions_)) {
  WireAdapterHooks();
  SetTaskHandler(tkScanDisks, [this](TTaskThread& task) { ScanDisks(task); });
  SetTaskHandler(tkMakeIso, [this](TTaskThread& task) {
    // The parts record is built when the task runs, so a hook set after the constructor is still
    // picked up. The same holds for the stick handlers and their branch sizes.
    RunMakeIso(task, TMakeIsoParts{config_, *sevenZip_, *customDiy_, *oscdimg_, Hooks.reportUsage});
  });
  SetTaskHandler(tkSimulatedBoot, [this](TTaskThread& task) { RunSimulatedBoot(task, *qemu_); });
  SetTaskHandler(tkMakeStick, [this](TTaskThread& task) {
    RunMakeStick(task, TMakeStickParts{config_, *disks_, *partitions_, *gdisk_, *bootice_,
                                       *partAssist_, *fbinst_, *sevenZip_, *customDiy_, *oscdimg_,
                                       *bcdEdit_, SelectedBranchSizes(config_), Hooks.askQuestion,
                                       config_.Channel});
  });
  // The local PE entry: install and removal.
  SetTaskHandler(tkInstallLocalPE,
                 [this](TTaskThread& task) { RunInstallLocalPE(task, LocalPEParts()); });
  SetTaskHandler(tkRemoveLocalPE,
                 [this](TTaskThread& task) { RunRemoveLocalPE(task, LocalPEParts()); });
  // The upgrade and the restore of a stick (docs/stick-upgrade.md).
  SetTaskHandler(tkConfirmUpgrade, [this](TTaskThread& task) {
    RunConfirmUpgrade(task, TConfirmUpgradeParts{
                                *disks_, SelectedBranchSizes(config_), Hooks.askQuestion,
                                [this](TDiskRef disk, const TUpgradeStickParams& params) {
                                  // The confirming task only queues the upgrade and does not wait
                                  // for it. Capturing by reference is enough because StartTask
                                  // calls the fill function before it returns.
                                  return StartTask(tkUpgradeStick, [&](TTaskThread& upgrade) {
                                    upgrade.Disk = std::move(disk);
                                    upgrade.ParamsAs<TUpgradeStickParams>() = params;
                                  });
                                }});
  });
  SetTaskHandler(tkUpgradeStick, [this](TTaskThread& task) {
    RunUpgradeStick(task, TMakeStickParts{config_, *disks_, *partitions_, *gdisk_, *bootice_,
                                          *partAssist_, *fbinst_, *sevenZip_, *customDiy_,
                                          *oscdimg_, *bcdEdit_, SelectedBranchSizes(config_),
                                          Hooks.askQuestion, config_.Channel});
  });
  SetTaskHandler(tkRestoreStick,
                 [this](TTaskThread& task) { RunRestoreStick(task, *disks_, *partitions_); });
}

TLocalPEParts TWorkThread::LocalPEParts() {
  // The hook is copied into the callback below, which lives on in the returned record after this
  // function has ended.
  TQuestionBox ask = Hooks.askQuestion;
  return TLocalPEParts{config_, *disks_, *partitions_, *bcdEdit_, *grubInst_, *oscdimg_,
                       *sevenZip_, *customDiy_, *localPE_, {},
                       [ask](const std::string& text) {
                         // Only qaYes counts as consent; whatever else comes back is taken as a
                         // no.
                         return AskQuestion(ask, TQuestion{text, {}, qbYesNo, qaNo}) == qaYes;
                       }};
}

TWorkThread::~TWorkThread() {
  SetRunning(false);
  // Also when the loop never ran: no task may outlive the worker that its handlers reach.
  CancelTasks(0);
  // SetRunning(false) returns early when the loop never ran and then does not reach its own Stop,
  // so the notifier is stopped here too.
  notifier_->Stop();
  // The checker's probe reports to SetOnline; it goes before anything that call touches.
  checker_.reset();
}

void TWorkThread::SetRunning(bool running) {
  if (running == running_) return;
  if (running) {
    // The reset comes before the thread exists. A terminating_ left over from an earlier stop
    // would end the new loop at once, and a loopEnded_ still set would let the next stop end its
    // pumping wait too early.
    terminating_ = false;
    wake_.Reset();
    loopEnded_.Reset();
    running_ = true;
    thread_ = std::thread([this] { Execute(); });
    StartDeviceNotifier();
    return;
  }
  running_ = false;
  // The flag is set before the wake-up, so that a loop roused from its wait finds it and leaves
  // instead of going another round.
  terminating_ = true;
  wake_.Set();
  notifier_->Stop();
  // The loop may be handing an event to the main thread right now; waiting here must keep
  // running those calls, or both threads would wait for each other.
  platform::PumpUntil(&dispatcher_, [this] { return loopEnded_.IsSet(); }, 10);
  if (thread_.joinable()) thread_.join();
  // Only the loop starts tasks, so once it has ended no queued task can begin behind this
  // cancellation.
  CancelTasks(0);
}

void TWorkThread::Execute() {
  // A cached manifest that no longer matches the files on disk cannot serve the local features.
  // Branch mode is off for this run whatever the saving does; a start that finds it still saved
  // checks the components again.
  if (config_.BranchMode && !config_.CheckComponents())
    IgnoreFailure(config_.SetBranchMode(false), "the next start checks the components again");
  // One round checks the network, serves the queue and moves the progress, then rests up to 10 ms.
  // Anything slow in a round delays the start of queued tasks.
  while (!terminating_) {
    CheckConnectivity();
    ServiceQueue();
    AnimateProgress();
    wake_.Wait(10);
  }
  loopEnded_.Set();
}

void TWorkThread::StartupScans() {
  IgnoreFailure(StartScanDisks(false, false), kScanNotQueued);
  // StartTask refuses a kind without a handler; asking first keeps a program without this
  // initialisation from producing that refusal.
  if (HasTaskHandler(tkStartupInit))
    IgnoreFailure(StartTask(tkStartupInit),
                  "the start-up initialisation only prepares what later tasks do again themselves");
}

// ---- Tasks ----

void TWorkThread::SetTaskHandler(uint8_t kind, TTaskHandler handler) {
  handlers_.With([&](auto& table) { table[kind] = std::move(handler); });
}

bool TWorkThread::HasTaskHandler(uint8_t kind) const {
  return handlers_.With([&](const auto& table) { return static_cast<bool>(table[kind]); });
}

TTaskHandler TWorkThread::TaskHandler(uint8_t kind) const {
  // Hands out a copy, so the task runs its handler without holding the table's lock, for however
  // long the work takes.
  return handlers_.With([&](const auto& table) { return table[kind]; });
}

// Success means queued, not run: the loop starts the task in a later round, and its outcome
// arrives through TaskDone. The fill function runs on the caller's thread before the task is
// visible to the loop.
vk::Status TWorkThread::StartTask(uint8_t kind,
                                  const std::function<void(TTaskThread& task)>& fill) {
  const TTaskKindInfo& info = TaskKindInfo(kind);
  // The refusal reaches the user as the answer to a button, so it is the user's text.
  if (!info.isTask || !HasTaskHandler(kind))
    return MakeError(kErrNotSupported, kTextTaskUnavailable);
  auto task = std::make_unique<TTaskThread>(*this);
  task->Kind = kind;
  // The empty record goes in before the fill, otherwise ParamsAs inside a fill function would
  // throw std::bad_variant_access.
  task->Params = ParamsForKind(kind);
  if (fill) fill(*task);
  if (!ParamsFitKind(kind, task->Params)) {
    // A handler reads the record of its own kind; a task that carries another one cannot run.
    return MakeError(kErrInvalidParameter, "task kind " + std::to_string(kind) +
                                               " was given the parameters of another kind");
  }
  // A sub kind named by the parameters wins over one that the fill function set directly.
  if (std::optional<uint8_t> subKind = SubKindOfParams(task->Params)) task->SubKind = *subKind;
  task->OnDone = [this](TTaskThread& done) { TaskDone(done); };
  if (info.reportsProgress) {
    task->OnProgress = [this](TTaskThread&, const TTaskProgress& record) {
      RelayProgress(record, true);
    };
    task->OnBytesWritten = [this](int64_t total) { RelayBytesWritten(total); };
  }
  // Queued last, because the loop may start the task as soon as the lock is released; handlers and
  // parameters must be complete by then.
  queueLock_.With([&](TQueue& queue) { queue.tasks.push_back(std::move(task)); });
  return vk::Status::Ok();
}

vk::Status TWorkThread::StartScanDisks(bool skipLocalRefresh, bool waitFirst) {
  return StartTask(tkScanDisks, [&](TTaskThread& task) {
    task.Params = TScanDisksParams{skipLocalRefresh, waitFirst};
  });
}

vk::Status TWorkThread::StartMakeStick(const TStickChoice& choice) {
  return StartTask(tkMakeStick, [&](TTaskThread& task) {
    task.Disk = choice.disk;
    TMakeStickParams& stick = task.ParamsAs<TMakeStickParams>();
    stick.Mode = choice.mode;
    stick.Scheme = choice.scheme;
    stick.Efi = choice.efi;
    stick.FileSystem = choice.fileSystem;
    // A fresh start has no earlier attempts behind it, so the count and both retry flags begin
    // clear.
    stick.RetryCount = 0;
    stick.UdRetryFlag = false;
    stick.LockRetryFlag = false;
    stick.OperationId = NewOperationId();
    stick.Verify = choice.verify;
    stick.Identity = choice.identity;
  });
}

// Queues only the question. The upgrade itself is queued by the starter function that the
// tkConfirmUpgrade handler receives.
vk::Status TWorkThread::StartConfirmUpgrade(const TUpgradeChoice& choice) {
  return StartTask(tkConfirmUpgrade, [&](TTaskThread& task) {
    task.Disk = choice.disk;
    TConfirmUpgradeParams& confirm = task.ParamsAs<TConfirmUpgradeParams>();
    confirm.DeviceCaption = choice.caption;
    confirm.Verify = choice.verify;
    confirm.Identity = choice.identity;
  });
}

vk::Status TWorkThread::StartSearchImages(const std::vector<std::string>& names, uint32_t depth,
                                          uint8_t subKind) {
  return StartTask(tkSearchImages, [&](TTaskThread& task) {
    task.Params = TSearchImagesParams{ExtensionsOf(names), depth};
    task.SubKind = subKind;
  });
}

void TWorkThread::ServiceQueue() {
  queueLock_.With([&](TQueue& queue) {
    // Walking from the back keeps the remaining indexes valid after an erase. It also means that
    // of two tasks queued between rounds, the later one starts first.
    for (size_t i = queue.tasks.size(); i-- > 0;) {
      TTaskThread& task = *queue.tasks[i];
      if (!task.Started()) {
        // The wait below happens under the queue lock. That works because the task sets
        // StartedEvent before anything that could need this lock; work placed ahead of it there
        // could hang both threads.
        task.Start();
        // The task's first act; after it the task has taken its parameters over.
        task.StartedEvent.Wait();
      } else if (task.Ended()) {
        // Erasing destroys the task, which joins its thread under the queue lock. Ended()
        // guarantees the thread is past its work; joining a running task here could deadlock with
        // its progress report, which needs the same lock.
        queue.tasks.erase(queue.tasks.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  });
}

// A queued task that has not started yet does not count, nor does one that has ended but is not
// freed.
bool TWorkThread::IsBusy() const {
  return queueLock_.With([](const TQueue& queue) {
    return std::any_of(queue.tasks.begin(), queue.tasks.end(), [](const auto& task) {
      return task->Started() && TaskKindInfo(task->Kind).countsAsBusy && !task->Ended();
    });
  });
}

size_t TWorkThread::QueuedTasks() const {
  return queueLock_.With([](const TQueue& queue) { return queue.tasks.size(); });
}

// A mask of 0 means every kind. The call pumps the dispatcher while it waits, since a cancelled
// task may still be inside a call to the main thread.
void TWorkThread::CancelTasks(uint32_t mask) {
  auto matches = [mask](const TTaskThread& task) {
    return mask == 0 || (TaskKindBit(task.Kind) & mask) != 0;
  };
  platform::PumpUntil(
      &dispatcher_,
      [&] {
        // The lock is taken afresh for each poll and released in between, so tasks can finish
        // their progress reports. Repeating Cancel is harmless and also catches matching tasks
        // queued during the wait.
        return queueLock_.With([&](TQueue& queue) {
          bool allEnded = true;
          for (const auto& task : queue.tasks) {
            if (!matches(*task)) continue;
            task->Cancel();
            // A task that was never started has nothing left to end: it will not run.
            if (task->Started() && !task->Ended()) allEnded = false;
          }
          return allEnded;
        });
      },
      10);
  queueLock_.With([&](TQueue& queue) {
    // Goes by state, not by the mask: ended tasks of other kinds are freed as well, while their
    // running and waiting tasks stay.
    std::erase_if(queue.tasks, [](const auto& task) {
      return task->Ended() || (!task->Started() && task->Terminated());
    });
  });
}

void TWorkThread::SetLastError(const std::string& text) {
  lastError_.With([&](std::string& value) { value = text; });
}

// AnimateProgress passes a function that refers to its local variables, so this must not return
// before fn has run or been given up.
bool TWorkThread::Synchronize(const std::function<void()>& fn) { return dispatcher_.Call(fn).ok(); }

// ---- Progress ----

TTaskProgress TWorkThread::ProgressRecord() const {
  return queueLock_.With([](const TQueue& queue) { return queue.record; });
}

void TWorkThread::RelayProgress(const TTaskProgress& record, bool fromTask) {
  TTaskProgress copy = queueLock_.With([&](TQueue& queue) {
    if (!TaskKindInfo(queue.record.Kind).animated) queue.record = TTaskProgress{};
    queue.record = record;
    if (fromTask) {
      // The stamp and start position are the base from which AnimateProgress works out the pace of
      // this step. A record not coming from a task keeps the values it brought.
      queue.record.StampTick = platform::TickCount();
      queue.record.StartPosition = record.Position;
    }
    return queue.record;
  });
  // Raised after the lock is released, so a receiver can ask for ProgressRecord or IsBusy without
  // blocking.
  RaiseProgress(copy);
}

void TWorkThread::RelayBytesWritten(int64_t total) {
  // Only the count changes: the step, its position and its creeping animation stay as they are.
  TTaskProgress copy = queueLock_.With([&](TQueue& queue) {
    queue.record.BytesWritten = total;
    return queue.record;
  });
  RaiseProgress(copy);
}

// Moves the position between two reports of a task, one point at a time and no further than one
// short of the target. A step reported as 15 to 30 over 15000 ms has a span of 15 and an interval
// of 1000 ms, so it creeps to 29 in about 14 seconds and waits there for the next report.
void TWorkThread::AnimateProgress() {
  std::optional<TTaskProgress> copy = queueLock_.With([&](TQueue& queue) -> std::optional<TTaskProgress> {
    TTaskProgress& record = queue.record;
    if (!TaskKindInfo(record.Kind).animated) return std::nullopt;
    if (record.StampTick == 0 || record.DurationMs == 0 || record.Position >= record.Target - 1)
      return std::nullopt;
    const int64_t span = record.Target - record.StartPosition;
    // Keeps the division below from meeting zero or a negative span turned into a huge unsigned
    // number.
    if (span <= 0) return std::nullopt;
    const uint64_t interval = record.DurationMs / static_cast<uint64_t>(span);
    // A new step counts its first interval from its own stamp, not from the last movement of the
    // step before.
    queue.lastAnimationTick = std::max(queue.lastAnimationTick, record.StampTick);
    const uint64_t now = platform::TickCount();
    // The first test guards the unsigned subtraction: a tick behind the last one would otherwise
    // look like an enormous wait.
    if (now < queue.lastAnimationTick || now - queue.lastAnimationTick < interval)
      return std::nullopt;
    ++record.Position;
    queue.lastAnimationTick = now;
    return record;
  });
  if (!copy || terminating_ || !Events.OnProgress) return;
  // The copy reaches the main thread later. A task that ended meanwhile has cleared the record
  // there first (TaskDone), and a step of the finished task must not come back over its end.
  Synchronize([&] {
    const bool current = queueLock_.With([&](const TQueue& queue) {
      return queue.record.Kind == copy->Kind && queue.record.StampTick == copy->StampTick;
    });
    if (current) Events.OnProgress(*copy);
  });
}

void TWorkThread::ClearProgressRecord() {
  queueLock_.With([](TQueue& queue) { queue.record = TTaskProgress{}; });
}

void TWorkThread::RaiseProgress(const TTaskProgress& copy) {
  if (terminating_) return;
  Raise(Events.OnProgress, copy);
}

// ---- Connectivity and status ----

void TWorkThread::CheckConnectivity() {
  const bool systemConnected = checker_->SystemConnected();
  if (Result<TNetworkListAnswer> answer = checker_->NetworkList(); answer.ok()) {
    // The network counts as up only when both sources agree. If the list cannot be read, the
    // system's answer stands alone and internetUp_ keeps its last value.
    networkUp_ = systemConnected && answer->connected;
    internetUp_ = networkUp_ ? answer->internet : false;
  } else {
    networkUp_ = systemConnected;
  }
  // The complete edition gets one fixed status and goes no further, so it neither probes nor
  // starts update tasks from here.
  if (!config_.InstalledEdition) {
    SetStatus(6);
    return;
  }
  const uint64_t now = platform::TickCount();
  const uint64_t last = lastCheckTick_;
  // The part below runs at most once a second, although the loop comes by about every 10 ms. A
  // last tick of 0 means no check has been made yet.
  if (last != 0 && now >= last && now - last < 1000) return;

  if (!networkUp_ || !checker_->SystemConnected()) {
    SetOnline(false);
  } else if (internetUp_) {
    SetOnline(true);
  } else if (!checker_->Probing()) {
    // One probe at a time; its answer reaches SetOnline through the callback, later than this
    // round.
    if (!checker_->HasAddress()) {
      SetStatus(1);
      checker_->SetAddress(config_.Settings().probeUrl);
    }
    // A probe that cannot even start cannot show the internet reachable.
    if (!checker_->StartProbe([this](bool reachable) { SetOnline(reachable); })) SetOnline(false);
  }
  // A tick of 0 is stored as 1, because 0 is reserved for no check yet.
  lastCheckTick_ = now == 0 ? 1 : now;
}

void TWorkThread::SetOnline(bool online) {
  internetUp_ = online;
  const uint8_t value = online ? 1 : 0;
  // The exchange lets only a change through, even when the loop and a probe report together.
  // Without it each check would queue another update task and start the online services again.
  if (lastReported_.exchange(value) == value) return;
  if (online) {
    SetStatus(2);
    const uint8_t kind = config_.VersionChanged ? tkUpdateComponents : tkCheckUpdate;
    if (HasTaskHandler(kind))
      IgnoreFailure(StartTask(kind, [](TTaskThread& task) { task.Params = TUpdateParams{true}; }),
                    "the silent update check runs again when the program next finds itself online");
    if (Hooks.startOnlineServices) Hooks.startOnlineServices();
  } else {
    SetStatus(config_.BranchMode ? 5 : 4);
  }
}

void TWorkThread::SetStatus(uint8_t code) {
  // Callers may repeat a code freely, as CheckConnectivity does with 6 in each round; the event is
  // raised only when the code changes.
  if (status_.exchange(code) == code) return;
  Raise(Events.OnStatusChanged, code);
}

bool TWorkThread::IsOnline() const {
  // A network connection is enough, so this can be true before a probe has confirmed the internet.
  // For the complete edition it is false whatever the network does.
  return config_.InstalledEdition && (internetUp_ || networkUp_);
}

}  // namespace vk
