// What a device-change message means to the disk notifier.
#pragma once

#include <cstdint>
#include <string>

namespace vk::internal {

enum class TDeviceChangeKind { None, VolumeArrived, VolumeRemoved, DeviceArrived, DeviceRemoved };

struct TDeviceChange {
  TDeviceChangeKind kind = TDeviceChangeKind::None;
  std::string letter;  // "E" for the volume events
};

// Decodes the event code (the message's wParam) and the broadcast record it points to (lParam).
// Only arrival and removal-complete count; a volume names the letter of the lowest bit of its unit
// mask, unless the notification is about media in a drive that stays.
TDeviceChange DecodeDeviceChange(uintptr_t event, const void* data);

}  // namespace vk::internal
