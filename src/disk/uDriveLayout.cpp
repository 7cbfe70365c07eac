/*
 * Both queries take the same fork: while the sandbox is active, layouts come from the project's
 * reader and dynamic volumes are refused; otherwise the per-system functions answer.
 */
#include "disk/uDriveLayout.h"

#include "disk/uLayoutReader.h"
#include "platform/PhysicalDisk.h"

namespace vk {

Result<TDriveLayout> ReadDriveLayout(int number) {
  if (platform::DiskSandboxActive()) return ReadLayoutOfDisk(number);
  return internal::ReadSystemDriveLayout(number);
}

Result<std::vector<TPartitionLayout>> ReadDynamicVolumes(int number, TPartitionStyle diskStyle) {
  if (platform::DiskSandboxActive())
    return NotOnThisSystem("reading the volumes of a dynamic disk image");
  return internal::ReadSystemDynamicVolumes(number, diskStyle);
}

}  // namespace vk
