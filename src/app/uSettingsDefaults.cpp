#include "app/uSettingsDefaults.h"

#include <optional>

#include "platform/Process.h"
#include "platform/Strings.h"

namespace vk {

namespace {

// A size in MiB from the environment; empty when the variable is unset or not a positive number.
std::optional<uint64_t> SizeFromEnv(const char* name) {
  const std::string v = platform::GetEnv(name);
  if (v.empty()) return std::nullopt;
  const std::optional<int64_t> n = ParseInt(v);
  if (!n || *n <= 0) return std::nullopt;
  return static_cast<uint64_t>(*n);
}

}  // namespace

TAppSettings LoadAppSettings() {
  TAppSettings s;
  if (std::string v = platform::GetEnv("VK_COMPONENT_PASSWORD"); !v.empty())
    s.componentArchivePassword = v;
  if (std::string v = platform::GetEnv("VK_ABOUT_URL"); !v.empty()) s.aboutUrl = v;
  if (std::string v = platform::GetEnv("VELKARO_PROBE_URL"); !v.empty()) s.probeUrl = v;
  if (auto v = SizeFromEnv("VELKARO_UD_SIZE")) s.stickUdSizeMiB = *v;
  if (auto v = SizeFromEnv("VELKARO_EFI_SIZE")) s.stickEfiSizeMiB = *v;
  return s;
}

}  // namespace vk
