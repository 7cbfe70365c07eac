// Process privileges and the WOW64 file-system redirection.
#pragma once

#include <string>

#include "Result.h"

namespace vk::platform {

// Enables or removes a privilege of the process token ("SeRestorePrivilege" and the like).
// Linux has no token privileges: an honest failure.
Status AdjustPrivilege(const std::string& name, bool enable);

// WOW64 redirection of the system folder for a 32-bit process on 64-bit Windows. Where there is
// no such redirection (32-bit Windows, Linux) both calls succeed and change nothing. The pair
// shares one process-wide cookie: only one thread at a time may hold redirection off.
bool Wow64RedirectionOff();
bool Wow64RedirectionRevert();

// Turns the redirection off for a scope.
class Wow64RedirectionGuard {
 public:
  Wow64RedirectionGuard() : active_(Wow64RedirectionOff()) {}
  ~Wow64RedirectionGuard() {
    if (active_) Wow64RedirectionRevert();
  }
  Wow64RedirectionGuard(const Wow64RedirectionGuard&) = delete;
  Wow64RedirectionGuard& operator=(const Wow64RedirectionGuard&) = delete;

 private:
  bool active_;
};

// Firmware query behind the UEFI test (Windows: the empty variable of the zero namespace).
bool FirmwareIsUefi();

}  // namespace vk::platform
