// The system's tick counter and local time.
#include <windows.h>

#include "platform/Clock.h"
#include "platform/internal/SystemTicks.h"

namespace vk::platform {

namespace internal {
// The 64-bit counter does not wrap after 49.7 days as the 32-bit one does.
uint64_t SystemTickCount() {
  return GetTickCount64();
}
}  // namespace internal

void SleepMs(uint32_t ms) {
  Sleep(ms);
}

LocalDateTime ToLocal(std::chrono::system_clock::time_point t) {
  // FILETIME counts 100 ns steps since 1601-01-01 UTC; the system clock counts from 1970.
  constexpr int64_t kEpochDifference = 116444736000000000LL;
  // The cast goes to 100 ns steps before the shift of epoch, so both terms have the same unit;
  // 1970-01-01 gives exactly kEpochDifference.
  const int64_t steps =
      std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10000000>>>(
          t.time_since_epoch())
          .count() +
      kEpochDifference;
  FILETIME utc{static_cast<DWORD>(static_cast<uint64_t>(steps) & 0xFFFFFFFFu),
               static_cast<DWORD>(static_cast<uint64_t>(steps) >> 32)};
  SYSTEMTIME utcParts{}, localParts{};
  // The null zone means the one currently set, with the daylight saving rule applied for the given
  // date.
  if (!FileTimeToSystemTime(&utc, &utcParts) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &utcParts, &localParts)) {
    // A time Windows cannot convert gives a default LocalDateTime, not an error.
    return LocalDateTime{};
  }
  return LocalDateTime{localParts.wYear,        localParts.wMonth,  localParts.wDay,
                       localParts.wHour,        localParts.wMinute, localParts.wSecond,
                       localParts.wMilliseconds};
}

}  // namespace vk::platform
