/*
 * Serves ticks from an installed source, or from the system when there is none; one mutex guards
 * the source.
 */
#include "Clock.h"

#include <mutex>

#include "internal/SystemTicks.h"

namespace vk::platform {

namespace {
std::mutex g_tickMutex;
std::function<uint64_t()> g_tickSource;
}  // namespace

uint64_t TickCount() {
  {
    std::lock_guard<std::mutex> lock(g_tickMutex);
    // Runs with the mutex held, so the source must not call TickCount itself.
    if (g_tickSource) return g_tickSource();
  }
  return internal::SystemTickCount();
}

ScopedTickSource::ScopedTickSource(std::function<uint64_t()> source) {
  std::lock_guard<std::mutex> lock(g_tickMutex);
  g_tickSource = std::move(source);
}

ScopedTickSource::~ScopedTickSource() {
  std::lock_guard<std::mutex> lock(g_tickMutex);
  // Returns to the system's ticks, not to a source installed earlier.
  g_tickSource = nullptr;
}

}  // namespace vk::platform
