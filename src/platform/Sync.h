// Threads, events and locks. The standard library covers threads and mutexes on both systems;
// this adds the event object the task engine waits on, a value that can only be reached under
// its lock, and the system-wide single-instance lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "Result.h"

namespace vk::platform {

// A manual- or auto-reset event.
class Event {
 public:
  explicit Event(bool manualReset = true, bool initiallySet = false)
      : manual_(manualReset), set_(initiallySet) {}
  void Set();
  void Reset();
  bool IsSet() const;
  // True when the event was set within the time; an auto-reset event is then reset.
  bool Wait(uint32_t timeoutMs);
  void Wait();

 private:
  mutable std::mutex m_;
  std::condition_variable cv_;
  bool manual_;
  bool set_;
};

template <class T>
class MutexProtected {
 public:
  template <class... Args>
  explicit MutexProtected(Args&&... args) : value_(std::forward<Args>(args)...) {}

  template <class F>
  decltype(auto) With(F&& f) {
    std::lock_guard<std::mutex> lock(m_);
    return f(value_);
  }
  template <class F>
  decltype(auto) With(F&& f) const {
    std::lock_guard<std::mutex> lock(m_);
    return f(value_);
  }
  T Copy() const {
    std::lock_guard<std::mutex> lock(m_);
    return value_;
  }

 private:
  mutable std::mutex m_;
  T value_;
};

// A named lock held for the life of the object. Windows: a named mutex; Linux: an exclusive
// flock on a file named after it in the user's runtime folder.
class InstanceLock {
 public:
  // Creates or opens the lock. alreadyExisted tells whether another process holds it (the
  // Windows notion "the mutex already existed").
  static Result<std::unique_ptr<InstanceLock>> Acquire(const std::string& name);
  virtual ~InstanceLock() = default;
  virtual bool alreadyExisted() const = 0;
};

}  // namespace vk::platform
