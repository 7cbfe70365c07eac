/*
 * Serves system facts, replaced process-wide while an override is installed. Each scope restores
 * what it found, so nested scopes must end in reverse order.
 */
#include "SystemInfo.h"

#include <mutex>

namespace vk::platform {

namespace {
std::mutex g_factsMutex;
std::optional<SystemFacts> g_override;
}  // namespace

SystemFacts CurrentSystemFacts() {
  {
    std::lock_guard<std::mutex> lock(g_factsMutex);
    if (g_override) return *g_override;
  }
  // Read outside the lock, which guards only the override.
  return ReadSystemFacts();
}

ScopedSystemFacts::ScopedSystemFacts(const SystemFacts& facts) {
  std::lock_guard<std::mutex> lock(g_factsMutex);
  previous_ = g_override;
  g_override = facts;
}

ScopedSystemFacts::~ScopedSystemFacts() {
  std::lock_guard<std::mutex> lock(g_factsMutex);
  g_override = previous_;
}

}  // namespace vk::platform
