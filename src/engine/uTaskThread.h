// TTaskThread: one long operation of the program on its own thread. The worker's starter creates
// it (suspended), fills its parameters and queues it; the worker starts it and frees it after its
// thread has ended. The task reports progress through OnProgress on its own thread and its end
// through OnDone on the main thread; a cancelled task ends at its next check and does not signal.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/uTaskKinds.h"
#include "engine/uTaskProgress.h"
#include "engine/uTaskRetry.h"
#include "disk/uDiskInfo.h"
#include "disk/uPartitionInfo.h"
#include "platform/Sync.h"

namespace vk {

class TWorkThread;
class TTaskThread;

using TTaskDoneHandler = std::function<void(TTaskThread& task)>;
using TTaskProgressHandler = std::function<void(TTaskThread& task, const TTaskProgress& record)>;
// The work of one task kind, on the task's thread. It records a failure in the worker's
// LastError; the task engine signals the end after it returns.
using TTaskHandler = std::function<void(TTaskThread& task)>;

class TTaskThread {
 public:
  // Create: both events clear, Progress zero with Max 100, CancelFlag 0, the thread not yet
  // started. The owner must outlive the task.
  explicit TTaskThread(TWorkThread& owner);
  // Cancels the task and waits for its thread when it was started.
  ~TTaskThread();
  TTaskThread(const TTaskThread&) = delete;
  TTaskThread& operator=(const TTaskThread&) = delete;

  uint8_t Kind = 0;
  TWorkThread& Owner;
  // One heap byte, 0 until Cancel sets it to 1. Adapters that the task drives hold a copy of the
  // pointer and poll it between steps.
  const std::shared_ptr<std::atomic<uint8_t>> CancelFlag;
  platform::Event StartedEvent{true, false};
  platform::Event CancelEvent{true, false};
  TTaskDoneHandler OnDone;
  TTaskProgressHandler OnProgress;
  TTaskProgress Progress;
  TDiskRef Disk;

  // Disk scan (kind 0).
  bool SkipLocalRefresh = false;
  bool WaitFirst = false;

  // Stick builds (kinds 3, 4, 10).
  uint8_t Mode = smHdd;       // 0 "USB-HDD", 1 "USB-ZIP"
  uint8_t Scheme = 0;         // 0 partition first by the UD tool, 1 by the disk tool
  uint8_t FileSystem = 0;     // 0 "FAT32", 1 "ExFat", 2 "NTFS"
  bool Efi = false;
  uint8_t RetryCount = 0;
  bool UdRetryFlag = false;
  bool LockRetryFlag = false;
  std::string OperationId;    // 32 lower-case hexadecimal digits, kept by every retry
  bool Failed = false;        // ended unfinished while the stick was still there
  bool TimedOut = false;      // the failure came from a tool stopped after its time-out
  std::string DeviceCaption;

  // Local PE (kinds 5, 6).
  std::optional<TPartitionInfo> Partition;
  std::string EntryName;
  std::string EntryText1;
  std::string EntryText2;
  uint8_t Version = 0;
  uint8_t Flags = 0;

  // General parameters of the other kinds.
  std::string Path1;
  std::string Path2;
  std::array<uint8_t, 5> FlagBytes{};
  uint32_t Number = 0;
  bool Silent = false;                 // update kinds 8 and 24
  std::vector<std::string> Extensions;  // image search: extensions only ("wim", "iso")
  uint8_t SubKind = 0;

  std::vector<std::string> Results;
  uint8_t Succeeded = 0;
  std::vector<std::string> ExcludedImages;

  // Starts the thread; the worker does this once.
  void Start();
  // Marks the task terminated, sets CancelEvent and CancelFlag. Any thread, any number of times.
  void Cancel();
  bool Terminated() const { return terminated_; }
  bool Started() const { return started_; }
  // True once the thread has finished its last act (a zero wait on it would succeed).
  bool Ended() const { return ended_.IsSet(); }

  // Announces a step: copies SubKind, the text cut at 255 characters, the positions and the
  // duration into Progress and hands Progress to OnProgress when it is set. Task thread only.
  void ReportProgress(std::string_view text, int64_t fromPercent, uint32_t durationMs,
                      int64_t toPercent);
  // True once the final step ("完成") has been announced.
  bool ReachedFinalStep() const { return finalStep_; }

  // Waits up to `ms` on CancelEvent; true when the task was cancelled (at once when it is).
  bool WaitCancelled(uint32_t ms);

  // The gate before the disk steps: waits while another program holds the stick (100 ms steps on
  // CancelEvent) and then up to four times a second for the stick to answer. False when the
  // task has no disk, was cancelled, or the stick does not answer.
  bool WaitDiskReady();
  // Makes sure the stick has a first partition with a drive letter. False when the task has no
  // disk or a step failed (see the disk manager's and partition manager's LastError).
  bool PrepareDisk();

  // Hands the end of the task to the main thread and waits until OnDone has run there. Nothing
  // happens for a cancelled task, or when the end was signalled already.
  void SignalDone();

  // The disk number of the task's disk; -1 without a disk.
  int DiskNumber() const { return Disk ? Disk->Number : -1; }

 private:
  void Run();
  void Execute();
  // The end state of a stick build (kinds 3, 4) that did not reach its final step.
  void FinishStickBuild();

  std::thread thread_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> started_{false};
  platform::Event ended_{true, false};
  std::atomic<bool> signalled_{false};
  bool finalStep_ = false;
};

// The component check before the handler of the kinds that need components. True when the
// handler may run; false when the task has ended (its message in the worker's LastError). The
// complete edition has all its components: the check passes at once and sets Succeeded to 1.
bool RunComponentPrelude(TTaskThread& task);

// A fresh operation id: a random GUID as 32 lower-case hexadecimal digits.
std::string NewOperationId();

}  // namespace vk
