/*
 * A flag under a mutex, with a condition variable to wake waiters; because the flag stays set, a
 * Set that comes before the Wait is not lost.
 */
#include "Sync.h"

namespace vk::platform {

void Event::Set() {
  {
    std::lock_guard<std::mutex> lock(m_);
    set_ = true;
  }
  if (manual_)
    cv_.notify_all();
  else
    cv_.notify_one();
}

void Event::Reset() {
  std::lock_guard<std::mutex> lock(m_);
  set_ = false;
}

bool Event::IsSet() const {
  std::lock_guard<std::mutex> lock(m_);
  return set_;
}

bool Event::Wait(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(m_);
  if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return set_; }))
    return false;
  // Cleared under the lock, so one Set lets one waiter through.
  if (!manual_) set_ = false;
  return true;
}

void Event::Wait() {
  std::unique_lock<std::mutex> lock(m_);
  cv_.wait(lock, [&] { return set_; });
  if (!manual_) set_ = false;
}

}  // namespace vk::platform
