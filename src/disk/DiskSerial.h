// The serial number of a physical disk as the system reports it, for the disk identity. Each
// system has its own way (sysfs on Linux, the storage property query on Windows); image disks
// have none.
#pragma once

#include <string>

#include "platform/PhysicalDisk.h"

namespace vk {

// The trimmed serial number of the disk described by `disk`; empty for an image disk and when
// the system gives none (many card readers and some sticks report nothing useful).
std::string ReadDiskSerial(const platform::DiskDescription& disk);

}  // namespace vk
