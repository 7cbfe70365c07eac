// The queue behind both dispatchers: callers put a call in and wait on their own record until the
// main thread has run it or the queue has been shut down. Only the dispatcher implementations
// include this header.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "Result.h"

namespace vk::platform::internal {

class DispatcherQueue {
 public:
  // Queues `fn`, calls `wake` (outside the lock) so that the main thread notices, and waits until
  // the call has run. Fails without running it when the queue is or becomes shut down, or when
  // `wake` fails.
  Status Submit(const std::function<void()>& fn, const std::function<Status()>& wake);
  // Runs the calls queued now (not those they cause); the number run.
  int RunQueued();
  // Waits up to `ms` for a queued call or a shutdown; true when a call is queued.
  bool WaitForCall(uint32_t ms);
  // Refuses later calls and gives back the queued ones unrun. Idempotent.
  void Shutdown();
  bool IsShutDown() const;

  static Error ShutDownError();

 private:
  struct Pending {
    const std::function<void()>* fn = nullptr;
    bool finished = false;
    bool ran = false;
  };

  mutable std::mutex m_;
  std::condition_variable queued_;
  std::condition_variable finished_;
  std::deque<Pending*> queue_;
  bool closed_ = false;
};

}  // namespace vk::platform::internal
