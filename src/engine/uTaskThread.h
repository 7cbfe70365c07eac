// TTaskThread: one long operation of the program on its own thread. The worker's starter creates
// it (suspended), fills its parameters and queues it; the worker starts it and frees it after its
// thread has ended. The task reports progress through OnProgress on its own thread and its end
// through OnDone on the main thread; a cancelled task ends at its next check and does not signal.
#pragma once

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
#include "engine/uTaskParams.h"
#include "engine/uTaskProgress.h"
#include "engine/uTaskRetry.h"
#include "disk/uDiskInfo.h"
#include "platform/Sync.h"

namespace vk {

class TWorkThread;
class TTaskThread;

using TTaskDoneHandler = std::function<void(TTaskThread& task)>;
using TTaskProgressHandler = std::function<void(TTaskThread& task, const TTaskProgress& record)>;
// The work of one task kind, on the task's thread. It records a failure in the task's own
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
  // Called on the task's thread with the new total of AddBytesWritten.
  std::function<void(int64_t)> OnBytesWritten;
  TTaskProgress Progress;
  TDiskRef Disk;

  // The parameters of the task's kind (uTaskParams.h). StartTask sets the empty record of the
  // kind before the starter fills it and refuses a task whose record does not fit its kind, so
  // the handler of a kind may read its own record with ParamsAs.
  TTaskParams Params;
  // Which page or caller the task serves (reinstall wizard 2, system backup page 4 ...). It
  // travels in every progress record; kinds whose parameters name it (SubKindOfParams) get it
  // from them when they are queued.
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

  // The parameter record of the task's kind. Asking for another kind's record is a fault of the
  // caller and throws std::bad_variant_access.
  template <class T>
  T& ParamsAs() {
    return std::get<T>(Params);
  }
  template <class T>
  const T& ParamsAs() const {
    return std::get<T>(Params);
  }
  // The end state of a stick build (kinds 3 and 4); null for the other kinds.
  TStickBuildEnd* StickBuildEnd();

  // The task's own error text: empty at creation, written by the task's thread (its handler,
  // the component check, the end of a stick build) and read by the worker's completion handler
  // on the main thread, which hands it on to the worker's LastError. Any thread.
  std::string LastError() const { return lastError_.Copy(); }
  void SetLastError(std::string text);

  // Announces a step: copies SubKind, the text cut at 255 characters, the positions and the
  // duration into Progress and hands Progress to OnProgress when it is set. Task thread only.
  void ReportProgress(std::string_view text, int64_t fromPercent, uint32_t durationMs,
                      int64_t toPercent);
  // Counts `bytes` more of the files the task has put on its disk and hands the total to
  // OnBytesWritten: the speed of a writing step, which a step record alone cannot show. Task
  // thread only.
  void AddBytesWritten(uint64_t bytes);
  // True once the final step ("完成") has been announced.
  bool ReachedFinalStep() const { return finalStep_; }

  // Waits up to `ms` on CancelEvent; true when the task was cancelled (at once when it is).
  bool WaitCancelled(uint32_t ms);

  // The gate before the disk steps: waits while another program holds the stick (100 ms steps on
  // CancelEvent) and then up to four times a second for the stick to answer. False when the
  // task has no disk, was cancelled, or the stick does not answer.
  bool WaitDiskReady();
  // Makes sure the stick has a first partition with a drive letter. False when the task has no
  // disk or a step failed (see the disk manager's and partition manager's LastError). Neither
  // gate writes the task's error text: the step that called it says what failed.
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
  platform::MutexProtected<std::string> lastError_;
};

// The component check before the handler of the kinds that need components. True when the
// handler may run; false when the task has ended (its message in the task's LastError). The
// complete edition has all its components: the check passes at once and sets Succeeded to 1.
bool RunComponentPrelude(TTaskThread& task);

// A fresh operation id: a random GUID as 32 lower-case hexadecimal digits.
std::string NewOperationId();

}  // namespace vk
