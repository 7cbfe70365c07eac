/*
 * Decides the first attempt's open flags; either sign is enough, so a name ending in ".ESD" counts
 * even with compression 0.
 */
#include "imaging/WimMountApi.h"

#include "platform/Strings.h"

namespace vk::imaging {

uint32_t FirstOpenFlags(const std::string& path, uint32_t compression) {
  constexpr uint32_t kLzms = 3;
  const std::string lower = ToLowerAscii(path);
  const bool esd = lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".esd") == 0;
  return esd || compression == kLzms ? kWimFlagAllowLzms : 0;
}

}  // namespace vk::imaging
