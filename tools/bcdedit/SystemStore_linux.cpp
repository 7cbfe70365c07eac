/*
 * Makes the boot partition's store the system store, without any condition.
 */
#include "SystemStore.h"

namespace vk::bcd {

Result<std::unique_ptr<SystemStore>> OpenSystemStore() { return OpenBootVolumeStore(); }

}  // namespace vk::bcd
