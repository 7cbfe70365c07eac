// TWorkThread: the one background thread of the program's front end (the main window, or the
// command-line program). It owns the adapters of the lower subsystems, keeps the task queue,
// watches the connectivity and publishes a status code, relays and animates progress records,
// and turns task completions and adapter notifications into events that run on the main thread.
//
// Threads and locks (docs/threads.md): the worker's loop runs on its own thread about every
// 10 ms; each task runs on its own thread; events run on the main thread through the
// dispatcher, always synchronously and always after QueueLock has been released, with copies of
// the records they carry.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/uQuestionBox.h"
#include "engine/uWorkThreadConnectivity.h"
#include "engine/uTaskProgress.h"
#include "engine/uTaskThread.h"
#include "localboot/uLocalPEParts.h"
#include "platform/Dispatcher.h"
#include "platform/Result.h"
#include "platform/Sync.h"

namespace vk {

class TAppConfig;
class TDiskManager;
class TDiskNotifier;
class TPartitionManager;
class TFbinstClass;
class TSevenZipClass;
class TGDiskClass;
class TPartAssistClass;
class TBooticeClass;
class TBCDEditClass;
class TCustomDiyClass;
class TGrubInstClass;
class TOscdimgClass;
class TQemuClass;
class TLocalPEManagerClass;

// The event slots. Each runs on the main thread; a slot without a handler is skipped. The task
// passed to a slot is alive for the call only. A task's outcome travels with it: the slot of a
// task that can fail gets the task, whose LastError() is its end text ("" on success).
struct TWorkEvents {
  std::function<void(TTaskThread& task)> OnDisksChanged;
  std::function<void()> OnStartupInitDone;
  std::function<void(TTaskThread& task)> OnRestoreStickDone;
  std::function<void(TTaskThread& task, uint8_t mode)> OnLocalPEInstalled;
  std::function<void(TTaskThread& task, uint8_t mode)> OnLocalPERemoved;
  std::function<void(TTaskThread& task)> OnSimulatedBootDone;
  std::function<void(TTaskThread& task)> OnMakeStickDone;
  std::function<void(TTaskThread& task)> OnUpgradeStickDone;
  std::function<void(TTaskThread& task)> OnConfirmUpgradeDone;  // task.Succeeded: confirmed
  std::function<void(const TTaskProgress& record)> OnProgress;
  std::function<void(TTaskThread& task)> OnPersonaliseDone;
  std::function<void()> OnComputerInfoDone;
  std::function<void(uint8_t kind)> OnReinstallBackupDone;
  std::function<void()> OnReinstallBackupCancelled;
  std::function<void(uint8_t kind)> OnFilesDone;
  std::function<void(uint8_t kind)> OnSystemBackupDone;
  std::function<void(uint8_t subKind)> OnImagesFound;
  std::function<void(const std::vector<std::string>& images)> OnIsoImagesListed;
  std::function<void(TTaskThread& task)> OnUpdateDone;  // task.Succeeded: all present
  std::function<void(uint8_t status)> OnStatusChanged;
  std::function<void()> OnDismReady;
  std::function<void(TTaskThread& task)> OnIsoMade;
  // Every task's end, after the slot of its kind: for front ends that run one task of any kind
  // to its end and want its own outcome.
  std::function<void(TTaskThread& task)> OnTaskEnded;
};

// One stick result for the usage statistics.
struct TStickReport {
  bool success = false;
  uint8_t mode = 0;
  std::string operationId;
  std::string error;
  uint8_t schemeCode = 0;  // 1..4, see TWorkThread::StickSchemeCode
};

// The parts that later subsystems bring. An empty hook means the part is not there yet.
struct TWorkHooks {
  // The component prelude of the installed edition (the update adapter): checks, downloads and
  // waits; true when the task's handler may run, false when it has ended the task (with its
  // message in the task's LastError, unless the task was cancelled). Without it the installed
  // edition cannot verify its components and the tasks that need them end with the
  // incomplete-components text.
  std::function<bool(TTaskThread& task, uint8_t mask, bool needsBranchList)> componentPrelude;
  // The usage statistics of stick builds and of local PE installs.
  std::function<void(const TStickReport& report)> reportStickResult;
  std::function<void(bool success, uint8_t code, const std::string& error)> reportLocalPEResult;
  // Started when the program first finds itself online: the statistics thread with its report
  // of code 0, and the online-drivers thread. Each is started once by its owner.
  std::function<void()> startOnlineServices;
  // The worker's part of update completions (kinds 8 and 24): whether the server's component
  // list was loaded, whether the program entry needs an update, whether both component groups
  // are complete. Without it the update state counts as not loaded.
  std::function<bool()> componentListLoaded;
  std::function<bool()> programNeedsUpdate;
  std::function<bool()> componentsComplete;
  // The usage statistics of the other features (code 1: an ISO file was made).
  std::function<void(uint8_t code)> reportUsage;
  // The question boxes of the tasks (the lock question of a stick build), asked on the task's
  // thread; the front end answers them. Empty: every question takes its safe answer.
  TQuestionBox askQuestion;
};

class TWorkThread {
 public:
  // Creates the adapters and wires their hooks; the thread itself starts with SetRunning(true).
  // The configuration and the dispatcher must outlive the worker; the dispatcher's thread is
  // the main thread of the events. A null checker gives MakeConnectivityChecker().
  TWorkThread(TAppConfig& config, platform::Dispatcher& dispatcher,
              std::unique_ptr<TConnectivityChecker> checker = nullptr);
  // SetRunning(false), and cancels and frees every task (also when the thread never ran).
  ~TWorkThread();
  TWorkThread(const TWorkThread&) = delete;
  TWorkThread& operator=(const TWorkThread&) = delete;

  TWorkEvents Events;
  TWorkHooks Hooks;

  // Life.
  // True starts the loop; false ends it (waiting for the thread, pumping the main thread's calls
  // when it is called there) and cancels every task. Nothing happens when the value is the same.
  void SetRunning(bool running);
  bool Running() const { return running_; }
  // Queues the start-up disk scan and, when its handler is there, the start-up initialisation.
  void StartupScans();

  // Task starters. A kind can be started only when its handler is registered: each subsystem
  // registers the handlers of its kinds. A start answers whether the task was queued; a refused
  // start queues nothing, and its failure's text is what the caller shows or prints (for a kind
  // without a handler, the user's text kTextTaskUnavailable).
  void SetTaskHandler(uint8_t kind, TTaskHandler handler);
  bool HasTaskHandler(uint8_t kind) const;
  TTaskHandler TaskHandler(uint8_t kind) const;
  // The common starter: creates the task, sets its kind and the empty parameter record of the
  // kind, lets `fill` set the disk and the parameters, takes the sub-kind from the parameters
  // where they name it, connects OnDone and, for the kinds that report progress, OnProgress, and
  // appends it to the queue. Refused, with nothing queued, when the kind has no handler or `fill`
  // left a parameter record of another kind.
  vk::Status StartTask(uint8_t kind, const std::function<void(TTaskThread& task)>& fill = nullptr);
  vk::Status StartScanDisks(bool skipLocalRefresh, bool waitFirst);
  // A new stick build as the user chose it (the window's USB page, `velkaro stick make`): a fresh
  // operation id, RetryCount 0, no flags. The one way a user's stick build is started.
  vk::Status StartMakeStick(const TStickChoice& choice);
  // The confirmation of an upgrade the user chose (the USB page, `velkaro stick upgrade`), which
  // starts the upgrade when the questions are answered so. The one way an upgrade is started.
  vk::Status StartConfirmUpgrade(const TUpgradeChoice& choice);
  // The local image search: `names` are file names or patterns ("*.WIM"), of which the task
  // keeps only the extensions; `depth` limits the folder levels below each drive root.
  vk::Status StartSearchImages(const std::vector<std::string>& names, uint32_t depth,
                               uint8_t subKind);

  // Queries; any thread.
  bool IsBusy() const;
  bool IsOnline() const;
  // The error text of the task that ended last, set on the main thread when the task's end is
  // dispatched and before its done event is raised; also the text of a device watch that did not
  // start (SetRunning answers nothing, so this is where `velkaro disks --watch` reads why). A
  // front end reads a task's outcome from the task its done event carries
  // (TTaskThread::LastError) and a refused start's from the start's answer, never from here.
  std::string LastError() const { return lastError_.Copy(); }
  void SetLastError(const std::string& text);
  uint8_t Status() const { return status_; }
  TTaskProgress ProgressRecord() const;
  // The number of tasks in the queue (queued, running and finished but not yet freed).
  size_t QueuedTasks() const;

  // Cancellation: cancels the tasks whose kind bit is set in `mask` (all tasks for 0) and waits,
  // in 10 ms steps, until every one of them has ended; then frees every ended task. On the main
  // thread the waiting keeps running the calls of other threads, so a task that is handing its
  // end to the main thread cannot hold the wait up.
  void CancelTasks(uint32_t mask);

  // The loop's steps, public so that a front end or a test can drive them without the thread.
  // CheckConnectivity: the connection check of one turn (at most once a second).
  void CheckConnectivity();
  // Starts the queued tasks and frees the ended ones.
  void ServiceQueue();
  // Advances the creeping bar of the stored record by one when its interval has passed.
  void AnimateProgress();
  // A progress record from a task (restamped) or from an adapter (fromTask false).
  void RelayProgress(const TTaskProgress& record, bool fromTask);
  void RelayBytesWritten(int64_t total);
  void SetOnline(bool online);
  void SetStatus(uint8_t code);

  // Runs `fn` on the main thread and waits for it; false when the main thread no longer takes
  // calls. Worker, tasks and adapters reach the main thread only through this.
  bool Synchronize(const std::function<void()>& fn);
  bool Terminating() const { return terminating_; }

  // Set by the update check while it checks and by the main window when the user accepts the
  // component download; read and cleared by the component check.
  std::atomic<bool> UpdateFlag{false};
  // Consecutive unchanged disk scans.
  uint8_t ScanRepeat = 0;

  TAppConfig& Config() { return config_; }
  platform::Dispatcher& Dispatcher() { return dispatcher_; }
  TPartitionManager& PartitionManager() { return *partitions_; }
  TDiskManager& DiskManager() { return *disks_; }
  TDiskNotifier& DiskNotifier() { return *notifier_; }
  TFbinstClass& Fbinst() { return *fbinst_; }
  TSevenZipClass& SevenZip() { return *sevenZip_; }
  TGDiskClass& GDisk() { return *gdisk_; }
  TPartAssistClass& PartAssist() { return *partAssist_; }
  TBooticeClass& Bootice() { return *bootice_; }
  TBCDEditClass& BCDEdit() { return *bcdEdit_; }
  TCustomDiyClass& CustomDiy() { return *customDiy_; }
  TGrubInstClass& GrubInst() { return *grubInst_; }
  TOscdimgClass& Oscdimg() { return *oscdimg_; }
  TQemuClass& Qemu() { return *qemu_; }
  TLocalPEManagerClass& LocalPEManager() { return *localPE_; }
  // What the local PE tasks work with; the progress is connected by the task.
  TLocalPEParts LocalPEParts();
  TConnectivityChecker& Checker() { return *checker_; }

  // The scheme code of the statistics: scheme 1 with EFI 2, without 4; scheme 0 with EFI 1,
  // without 3.
  static uint8_t StickSchemeCode(uint8_t scheme, bool efi);

 private:
  struct TQueue {
    std::vector<std::unique_ptr<TTaskThread>> tasks;
    TTaskProgress record;
    uint64_t lastAnimationTick = 0;
  };

  // Why the worker's own disk scans may go unqueued: it registers the scan's handler itself and
  // fills the scan's own record, so a refusal means only that the handler was taken away; the
  // disk list then stays as the last scan left it.
  static constexpr const char* kScanNotQueued =
      "the disk list stays as the last scan left it, and the next device event scans again";

  void Execute();
  void StartDeviceNotifier();
  void ScanDisks(TTaskThread& task);
  void TaskDone(TTaskThread& task);
  void ScanDone(TTaskThread& task);
  void MakeStickDone(TTaskThread& task);
  void UpdateDone(TTaskThread& task);
  void ClearProgressRecord();
  void RaiseProgress(const TTaskProgress& copy);
  void WireAdapterHooks();
  // Runs an event slot on the main thread (directly when already there); an empty slot is
  // skipped. The arguments are the caller's copies and live until the call returns.
  template <class Slot, class... Args>
  void Raise(const Slot& slot, Args&&... args) {
    if (slot) Synchronize([&] { slot(args...); });
  }

  TAppConfig& config_;
  platform::Dispatcher& dispatcher_;
  std::unique_ptr<TConnectivityChecker> checker_;
  std::unique_ptr<TPartitionManager> partitions_;
  std::unique_ptr<TDiskManager> disks_;
  std::unique_ptr<TDiskNotifier> notifier_;
  std::unique_ptr<TFbinstClass> fbinst_;
  std::unique_ptr<TSevenZipClass> sevenZip_;
  std::unique_ptr<TGDiskClass> gdisk_;
  std::unique_ptr<TPartAssistClass> partAssist_;
  std::unique_ptr<TBooticeClass> bootice_;
  // The BCD store adapter keeps what it found out about the machine's boot for the worker's life.
  std::unique_ptr<TBCDEditClass> bcdEdit_;
  std::unique_ptr<TCustomDiyClass> customDiy_;
  std::unique_ptr<TGrubInstClass> grubInst_;
  std::unique_ptr<TOscdimgClass> oscdimg_;
  // The emulator stays unpacked from its first use until the worker ends.
  std::unique_ptr<TQemuClass> qemu_;
  // The local PE's record and state; uses the BCD adapter and the inventory above.
  std::unique_ptr<TLocalPEManagerClass> localPE_;

  platform::MutexProtected<TQueue> queueLock_;  // QueueLock: TaskQueue and ProgressRecord
  platform::MutexProtected<std::array<TTaskHandler, 256>> handlers_;
  platform::MutexProtected<std::string> lastError_;

  std::atomic<bool> running_{false};
  std::atomic<bool> terminating_{false};
  platform::Event wake_{true, false};  // set to end the loop's 10 ms wait at once
  platform::Event loopEnded_{true, false};
  std::thread thread_;

  // Connectivity; written on the worker thread and by the probe's completion, read anywhere.
  std::atomic<uint64_t> lastCheckTick_{0};
  std::atomic<bool> internetUp_{false};
  std::atomic<bool> networkUp_{false};
  std::atomic<uint8_t> lastReported_{255};
  std::atomic<uint8_t> status_{0};
};

}  // namespace vk
