// A PhysicalDisk over a RawFile (image files on both systems, block devices on Linux).
#pragma once

#include <memory>

#include "../PhysicalDisk.h"
#include "../RawFile.h"

namespace vk::platform::internal {

std::unique_ptr<PhysicalDisk> MakeRawFileDisk(std::unique_ptr<RawFile> file,
                                              DiskDescription description);

}  // namespace vk::platform::internal
