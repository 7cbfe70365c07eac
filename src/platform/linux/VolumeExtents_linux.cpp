// A Linux volume is one block device: a partition of a disk, a whole disk, or a loop device over
// a range of an image disk. sysfs says which (BlockDevices.h); the disk list gives the number.
#include "platform/BlockDevices.h"
#include "platform/FileSystem.h"
#include "platform/PhysicalDisk.h"
#include "platform/VolumeExtents.h"

namespace vk::platform {

Result<std::vector<VolumeExtent>> QueryVolumeExtents(const std::string& volume) {
  auto device = BlockDeviceOfVolume(volume);
  if (!device) return device.error();
  VolumeExtent extent;
  std::string diskPath;
  if (!device->loopBacking.empty()) {
    // A loop device stands for a range of an image disk of the sandbox.
    diskPath = device->loopBacking;
    extent.start = device->loopOffset;
  } else {
    diskPath = "/dev/" + device->diskName;
    extent.start = device->start;
  }
  extent.length = device->size;
  for (const DiskDescription& d : ListPhysicalDisks()) {
    if (d.devicePath == diskPath || ResolvedPath(d.devicePath) == diskPath) {
      extent.disk = static_cast<uint32_t>(d.number);
      return std::vector<VolumeExtent>{extent};
    }
  }
  return MakeError(kErrFileNotFound, volume + " lies on no disk this program lists");
}

}  // namespace vk::platform
