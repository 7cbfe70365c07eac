// Times as the image records them: a moment broken down in UTC or in local time together with the
// offset from UTC (-g writes UTC; otherwise local times, as the ISO 9660 and UDF time fields carry
// their time zone).
#pragma once

#include <cstdint>

namespace vk::iso {

struct Stamp {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int offsetMinutes = 0;  // east of UTC
};

Stamp MakeStamp(int64_t unixSeconds, bool utc);

}  // namespace vk::iso
