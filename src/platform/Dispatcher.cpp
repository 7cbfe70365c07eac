/*
 * A polling wait: `done` is tested first, so a condition already true returns without pumping or
 * sleeping.
 */
#include "Dispatcher.h"

#include "Clock.h"

namespace vk::platform {

void PumpUntil(Dispatcher* dispatcher, const std::function<bool()>& done, uint32_t stepMs) {
  while (!done()) {
    if (dispatcher && dispatcher->OnMainThread()) {
      dispatcher->Pump(stepMs);
    } else {
      SleepMs(stepMs);
    }
  }
}

}  // namespace vk::platform
