// How a listener raises one event: with the slot's own copy, and without letting an exception
// out of the listener's thread (it would end the program, and on Windows it would cross the
// system's window procedure).
#pragma once

#include <exception>
#include <string>
#include <utility>

#include "disk/uDiskNotifier.h"

namespace vk::internal {

template <class Slot, class... Args>
void RaiseDeviceEvent(const TDeviceEvents& events, const Slot& slot, Args&&... args) {
  if (!slot) return;
  std::string failure;
  try {
    slot(std::forward<Args>(args)...);
    return;
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "an unknown exception";
  }
  if (!events.OnHandlerError) return;
  try {
    events.OnHandlerError("a device event handler failed: " + failure);
  } catch (...) {
    // The error handler itself failed; there is nobody left to tell.
  }
}

}  // namespace vk::internal
