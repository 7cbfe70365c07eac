// Device elements: the text forms the tool accepts and prints, and their binary form in the store
// (docs/bcd-store.md, "Device data").
//
//   boot                                   the device the machine booted from
//   partition=X:                           a partition by drive letter
//   partition=\Device\HarddiskVolumeN      a partition by volume device name
//   ramdisk=[X:]\path,{options}            a RAM disk loaded from a file on a partition
//   ramdisk=[boot]\path,{options}          ... on the boot device
//   ramdisk=[\Device\HarddiskVolumeN]\path,{options}
#pragma once

#include <string>
#include <string_view>

#include "platform/Result.h"

namespace vk::bcd {

struct Device {
  enum class Kind { Boot, Partition, Ramdisk };
  Kind kind = Kind::Boot;
  // The partition (Partition), or the RAM disk file's partition (Ramdisk, when not on the boot
  // device): "X:" or a volume device name. "unknown" for a partition stored by its disk identity,
  // which this tool cannot map to a name.
  std::string partition;
  bool onBoot = false;  // Ramdisk: the file is on the boot device
  std::string path;     // Ramdisk: the file, starting with a backslash
  std::string options;  // Ramdisk: the options object as written (an alias or a GUID text)
  // A partition identified by its disk (read from a store): the descriptor body as it was, so
  // that writing the element again keeps it.
  std::string identity;
};

// Parses the text form. Fails with the reason for anything else (an unknown form, a drive that is
// not a letter and a colon, a path without its leading backslash, a missing options object).
Result<Device> ParseDeviceText(std::string_view text);

// The binary form; `device.options` must already be a GUID text (or empty).
std::string EncodeDevice(const Device& device);

// Reads the binary form, never past `data`. `options` comes back as a GUID text. Fails with a
// reason for data this tool cannot read.
Result<Device> DecodeDevice(std::string_view data);

// The text form, with `optionsText` standing for the options object.
std::string DeviceText(const Device& device, const std::string& optionsText);

}  // namespace vk::bcd
