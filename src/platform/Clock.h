// Time. Tick counts are monotonic milliseconds; tests that must control time install a clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace vk::platform {

uint64_t TickCount();         // milliseconds since an arbitrary start, monotonic
void SleepMs(uint32_t ms);

// Replaces the tick source while it lives (tests only); not nestable across threads.
class ScopedTickSource {
 public:
  explicit ScopedTickSource(std::function<uint64_t()> source);
  ~ScopedTickSource();
  ScopedTickSource(const ScopedTickSource&) = delete;
  ScopedTickSource& operator=(const ScopedTickSource&) = delete;
};

struct LocalDateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};
LocalDateTime ToLocal(std::chrono::system_clock::time_point t);

}  // namespace vk::platform
