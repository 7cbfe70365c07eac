// Windows has no mount table: volumes have drive letters and volume names instead.
#include "platform/MountTable.h"

namespace vk::platform {

Result<std::vector<MountRecord>> ReadMountTable() { return NotOnThisSystem("the mount table"); }

Result<std::vector<MountRecord>> MountsOfDevice(const std::string&) {
  return NotOnThisSystem("the mount table");
}

}  // namespace vk::platform
