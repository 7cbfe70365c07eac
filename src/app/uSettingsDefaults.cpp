#include "app/uSettingsDefaults.h"

#include "platform/Process.h"

namespace vk {

TAppSettings LoadAppSettings() {
  TAppSettings s;
  if (std::string v = platform::GetEnv("VK_COMPONENT_PASSWORD"); !v.empty())
    s.componentArchivePassword = v;
  if (std::string v = platform::GetEnv("VK_ABOUT_URL"); !v.empty()) s.aboutUrl = v;
  if (std::string v = platform::GetEnv("VELKARO_PROBE_URL"); !v.empty()) s.probeUrl = v;
  return s;
}

}  // namespace vk
