/*
 * Checks the size formatter and the version comparison against tables of expected results.
 */
#include <gtest/gtest.h>

#include "app/uFormatFunctions.h"

namespace vk {

TEST(FormatSize, UnitsAndBoundaries) {
  // The unit is chosen before rounding: 1048575 is one byte short of 1 MB, so it stays in KB,
  // where 1023.999 rounds to 1,024.0.
  const std::pair<int64_t, const char*> cases[] = {
      {-1, ""},
      {0, "0 bytes"},
      {1023, "1,023 bytes"},
      {1024, "1.0 KB"},
      {1536, "1.5 KB"},
      {1048575, "1,024.0 KB"},
      {1048576, "1.0 MB"},
      {1073741823, "1,024.0 MB"},
      {1073741824, "1.0 GB"},
      {int64_t(1536) * 1073741824, "1,536.0 GB"},
      {INT64_MAX, "8,589,934,592.0 GB"},
  };
  for (auto& [bytes, text] : cases) EXPECT_EQ(FormatSize(bytes), text) << bytes;
}

TEST(CompareVersions, FieldByFieldUpToTheShorter) {
  struct Case {
    const char* a;
    const char* b;
    int result;
  };
  // 1 means the first version is higher, 2 the second, 0 a tie over the fields both have, and 255
  // that a side is empty or blank.
  const Case cases[] = {
      {"7.5.0.1", "7.5", 0},  {"7.10", "7.9", 1},    {"7.9", "7.10", 2},
      {"1.0", "1.0", 0},      {"2", "10", 2},        {"1 2", "1.3", 2},
      {"1.x", "1.0", 0},      {"", "1.0", 255},      {"1.0", "", 255},
      {"  ", "1", 255},       {"3.0.0.9", "3.0.1", 2}, {"99999999999999999999", "1", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(CompareVersions(c.a, c.b), c.result) << c.a << " vs " << c.b;
}

}  // namespace vk
