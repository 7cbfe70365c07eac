/*
 * Turns byte counts into display text and compares version texts. FormatSize picks the unit and
 * leaves rounding and digit grouping to the helpers, while CompareVersions first splits both texts
 * into integers. Nothing here keeps state between calls.
 */
#include "uFormatFunctions.h"

#include <cstdio>
#include <vector>

#include "platform/Strings.h"

namespace vk {

namespace {

// Groups the integer part in threes with ',' (the program's texts are fixed to this form,
// whatever the user's locale).
std::string GroupThousands(uint64_t whole) {
  std::string digits = std::to_string(whole);
  std::string out;
  int n = static_cast<int>(digits.size());
  for (int i = 0; i < n; ++i) {
    out += digits[i];
    int left = n - 1 - i;
    // The comma depends on the digits still to come: in "1234" three remain after the '1', giving
    // "1,234".
    if (left > 0 && left % 3 == 0) out += ',';
  }
  return out;
}

std::string OneDecimal(uint64_t bytes, uint64_t unit, const char* suffix) {
  // Rounded to one decimal in integer arithmetic, split so that nothing overflows 64 bits.
  uint64_t t = (bytes / unit) * 10 + ((bytes % unit) * 10 + unit / 2) / unit;
  return GroupThousands(t / 10) + "." + std::to_string(t % 10) + " " + suffix;
}

std::vector<int64_t> VersionFields(const std::string& v) {
  std::vector<int64_t> fields;
  std::string cur;
  bool any = false;
  auto flush = [&] {
    // Only a field with characters is stored, so "1..2" gives 1 and 2.
    if (any) fields.push_back(ParseInt(cur).value_or(0));
    cur.clear();
    any = false;
  };
  for (char c : v) {
    if (c == '.' || c == ' ' || c == '\t') {
      flush();
    } else {
      cur += c;
      any = true;
    }
  }
  flush();
  return fields;
}

}  // namespace

std::string FormatSize(int64_t bytes) {
  if (bytes < 0) return {};
  const uint64_t b = static_cast<uint64_t>(bytes);
  if (b < 1024) return GroupThousands(b) + " bytes";
  if (b < 1048576) return OneDecimal(b, 1024, "KB");
  if (b >= 1073741824) return OneDecimal(b, 1073741824, "GB");
  return OneDecimal(b, 1048576, "MB");
}

int CompareVersions(const std::string& a, const std::string& b) {
  std::vector<int64_t> fa = VersionFields(a), fb = VersionFields(b);
  if (fa.empty() || fb.empty()) return 255;
  // Extra fields are ignored, so "1.2" and "1.2.5" count as equal.
  size_t n = std::min(fa.size(), fb.size());
  for (size_t i = 0; i < n; ++i) {
    if (fa[i] > fb[i]) return 1;
    if (fa[i] < fb[i]) return 2;
  }
  return 0;
}

}  // namespace vk
