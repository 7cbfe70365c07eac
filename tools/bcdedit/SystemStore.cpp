#include "SystemStore.h"

namespace vk::bcd {

Result<std::unique_ptr<SystemStore>> OpenBootVolumeStore() {
  return MakeError(kErrNotSupported,
                   "The system store cannot be reached: this build has no access to the system's boot "
                   "partition. Give a store file with /store.");
}

}  // namespace vk::bcd
