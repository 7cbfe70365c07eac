// What each system's implementation provides under PhysicalDisk.h when no sandbox is active.
#pragma once

#include <memory>
#include <vector>

#include "../PhysicalDisk.h"
#include "../Result.h"

namespace vk::platform::internal {

std::vector<DiskDescription> ListRealDisks();
Result<DiskDescription> DescribeRealDisk(int number);
Result<std::unique_ptr<PhysicalDisk>> OpenRealDisk(int number, DiskAccess access);

}  // namespace vk::platform::internal
