/*
 * Hands calls from other threads to the one that runs RunQueued. Submit queues a pointer to a
 * record on its own stack and blocks until RunQueued or Shutdown marks it finished, which keeps
 * the record and `fn` alive while in use. One mutex guards the queue, closed_ and the records'
 * flags.
 */
#include "DispatcherQueue.h"

#include <chrono>

namespace vk::platform::internal {

Error DispatcherQueue::ShutDownError() {
  return MakeError("the main thread no longer takes calls");
}

Status DispatcherQueue::Submit(const std::function<void()>& fn,
                               const std::function<Status()>& wake) {
  Pending call;
  call.fn = &fn;
  {
    std::lock_guard<std::mutex> lock(m_);
    if (closed_) return ShutDownError();
    queue_.push_back(&call);
    queued_.notify_all();
  }
  if (wake) {
    if (Status s = wake(); !s) {
      // The main thread will not hear of the call: take it back unless it already ran.
      std::unique_lock<std::mutex> lock(m_);
      for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        if (*it == &call) {
          queue_.erase(it);
          return s;
        }
      }
      // No longer queued: RunQueued took the call or Shutdown dropped it, so wait before the
      // record goes away.
      finished_.wait(lock, [&] { return call.finished; });
      return call.ran ? Status::Ok() : Status(ShutDownError());
    }
  }
  std::unique_lock<std::mutex> lock(m_);
  finished_.wait(lock, [&] { return call.finished; });
  if (!call.ran) return ShutDownError();
  return Status::Ok();
}

int DispatcherQueue::RunQueued() {
  std::deque<Pending*> batch;
  {
    std::lock_guard<std::mutex> lock(m_);
    // The swap lets calls run without the lock; calls queued meanwhile wait for the next run.
    batch.swap(queue_);
  }
  int count = 0;
  for (Pending* call : batch) {
    (*call->fn)();
    // Once this lock is released, Submit may return and destroy the record.
    std::lock_guard<std::mutex> lock(m_);
    call->ran = true;
    call->finished = true;
    finished_.notify_all();
    ++count;
  }
  return count;
}

bool DispatcherQueue::WaitForCall(uint32_t ms) {
  std::unique_lock<std::mutex> lock(m_);
  queued_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !queue_.empty() || closed_; });
  return !queue_.empty();
}

void DispatcherQueue::Shutdown() {
  std::lock_guard<std::mutex> lock(m_);
  closed_ = true;
  // `ran` stays false, which makes Submit return the shutdown error.
  for (Pending* call : queue_) call->finished = true;
  queue_.clear();
  finished_.notify_all();
  queued_.notify_all();
}

bool DispatcherQueue::IsShutDown() const {
  std::lock_guard<std::mutex> lock(m_);
  return closed_;
}

}  // namespace vk::platform::internal
