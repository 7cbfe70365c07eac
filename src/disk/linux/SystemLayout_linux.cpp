// Linux has no drive layout service that reports what the Windows one does, so real disks are
// read by the project's own table reader through the block device, like image disks.
#include "disk/uDriveLayout.h"
#include "disk/uLayoutReader.h"

namespace vk::internal {

Result<TDriveLayout> ReadSystemDriveLayout(int number) { return ReadLayoutOfDisk(number); }

Result<std::vector<TPartitionLayout>> ReadSystemDynamicVolumes(int, TPartitionStyle) {
  return NotOnThisSystem("reading the volumes of a dynamic disk");
}

}  // namespace vk::internal
