#include <unistd.h>

#include "../FileSystem.h"
#include "../Privilege.h"

namespace vk::platform {

// Linux grants rights by user, not by token privileges that a process switches on and off.
Status AdjustPrivilege(const std::string& name, bool) {
  return NotOnThisSystem("the token privilege " + name);
}

// There is no file-system redirection to switch off: both calls succeed without effect.
bool Wow64RedirectionOff() { return true; }
bool Wow64RedirectionRevert() { return true; }

// The kernel exposes the firmware's EFI runtime only when it was booted through UEFI.
bool FirmwareIsUefi() { return DirExists("/sys/firmware/efi"); }

}  // namespace vk::platform
