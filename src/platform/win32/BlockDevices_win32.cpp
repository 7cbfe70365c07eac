// Windows has no sysfs: disks and volumes are described by their drivers instead
// (PhysicalDisk.h, VolumeExtents.h).
#include "platform/BlockDevices.h"

namespace vk::platform {

namespace {
Error NoSysfs() { return NotOnThisSystem("the block device tree of sysfs"); }
}  // namespace

Result<BlockDevice> BlockDeviceByName(const std::string&) { return NoSysfs(); }
Result<BlockDevice> BlockDeviceByNumber(uint32_t, uint32_t) { return NoSysfs(); }
Result<BlockDevice> BlockDeviceOfNode(const std::string&) { return NoSysfs(); }
Result<BlockDevice> BlockDeviceHolding(const std::string&) { return NoSysfs(); }
Result<BlockDevice> BlockDeviceOfVolume(const std::string&) { return NoSysfs(); }
Result<std::vector<BlockDevice>> ListBlockDevices() { return NoSysfs(); }

}  // namespace vk::platform
