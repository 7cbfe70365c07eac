// What a udev event of a block device means to the disk notifier.
#pragma once

#include <string_view>

namespace vk::internal {

enum class TUdevEventKind { None, DeviceArrived, DeviceRemoved, VolumeArrived, VolumeRemoved };

// `action` ("add", "remove", "change" …), `devtype` ("disk", "partition") and the kernel's name
// of the device ("sdb", "sdb1", "loop0").
TUdevEventKind ClassifyUdevEvent(std::string_view action, std::string_view devtype,
                                 std::string_view sysname);

}  // namespace vk::internal
