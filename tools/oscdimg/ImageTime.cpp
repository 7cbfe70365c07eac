#include "ImageTime.h"

#include "SourceFacts.h"

namespace vk::iso {
namespace {

// Days since 1970-01-01 to the proleptic Gregorian calendar (the era-based conversion that works
// for every day without a table).
void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

}  // namespace

Stamp MakeStamp(int64_t unixSeconds, bool utc) {
  Stamp s;
  s.offsetMinutes = utc ? 0 : LocalOffsetMinutes(unixSeconds);
  // ISO 9660 stores the offset in 15-minute steps; every real time zone is a multiple of them.
  s.offsetMinutes -= s.offsetMinutes % 15;
  const int64_t local = unixSeconds + static_cast<int64_t>(s.offsetMinutes) * 60;
  int64_t days = local / 86400;
  int64_t rest = local % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  CivilFromDays(days, s.year, s.month, s.day);
  s.hour = static_cast<int>(rest / 3600);
  s.minute = static_cast<int>(rest % 3600 / 60);
  s.second = static_cast<int>(rest % 60);
  return s;
}

}  // namespace vk::iso
