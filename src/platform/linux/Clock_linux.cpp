/*
 * Supplies the monotonic millisecond count, a sleep, and the split of a wall-clock time into local
 * calendar fields.
 */
#include <time.h>

#include <thread>

#include "../Clock.h"
#include "../internal/SystemTicks.h"

namespace vk::platform {

namespace internal {
uint64_t SystemTickCount() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}
}  // namespace internal

void SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

LocalDateTime ToLocal(std::chrono::system_clock::time_point t) {
  auto since = t.time_since_epoch();
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since - secs);
  time_t tt = static_cast<time_t>(secs.count());
  // duration_cast cuts towards zero, so a time before 1970 can leave a negative rest: -1.25 s
  // gives -1 s and -250 ms, which becomes -2 s and 750 ms.
  if (ms.count() < 0) {
    --tt;
    ms += std::chrono::seconds(1);
  }
  tm local{};
  localtime_r(&tt, &local);
  return LocalDateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                       local.tm_min,         local.tm_sec,     static_cast<int>(ms.count())};
}

}  // namespace vk::platform
