#include "SystemStore.h"

#include "platform/Process.h"

namespace vk::bcd {

Result<std::unique_ptr<SystemStore>> OpenSystemStore() {
  // Outside the image-disk sandbox the machine's real store would be edited, and that is the
  // system's own tool's work.
  if (platform::GetEnv("VELKARO_DISKS").empty()) {
    return MakeError(kErrNotSupported,
                     "The system store is edited by the system's own bcdedit; this tool edits store files "
                     "given with /store.");
  }
  return OpenBootVolumeStore();
}

}  // namespace vk::bcd
