/*
 * Turns mountinfo text into records, splitting each line at blanks and skipping those that do not
 * fit.
 */
#include "platform/MountTable.h"

#include <cstdio>

#include "platform/Strings.h"

namespace vk::platform {

std::vector<MountRecord> ParseMountInfo(std::string_view text) {
  std::vector<MountRecord> mounts;
  for (const std::string& line : Split(text, '\n')) {
    // id parent major:minor root mount-point options [optional fields...] - type source options
    std::vector<std::string> f = Split(line, ' ');
    if (f.size() < 7) continue;
    // Optional fields vary in number, so type and source are located from the "-".
    size_t dash = 6;
    while (dash < f.size() && f[dash] != "-") ++dash;
    if (dash + 2 >= f.size()) continue;
    MountRecord m;
    unsigned maj = 0, min = 0;
    char rest = 0;
    // The %c catches trailing text: "8:1" converts 2 items, "8:1x" converts 3 and is skipped.
    if (std::sscanf(f[2].c_str(), "%u:%u%c", &maj, &min, &rest) != 2) continue;
    m.major = maj;
    m.minor = min;
    m.mountPoint = UnescapeOctal(f[4]);
    m.fsType = f[dash + 1];
    m.source = UnescapeOctal(f[dash + 2]);
    mounts.push_back(std::move(m));
  }
  return mounts;
}

}  // namespace vk::platform
