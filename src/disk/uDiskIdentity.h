// What identifies one physical disk beyond its number: a build re-reads it right before its first
// write and stops when the disk under the chosen number is no longer the one the user chose
// (another stick plugged in after the first was pulled out gets the same number).
#pragma once

#include <cstdint>
#include <string>

#include "platform/Result.h"

namespace vk {

struct TDiskIdentity {
  uint64_t Size = 0;          // bytes
  std::string Name;           // vendor, one blank, product, as the inventory lists it
  uint32_t MbrSignature = 0;  // bytes 440..443 of sector 0; 0 for a disk without one
  std::string Serial;         // the serial number where the system gives one, else empty

  bool operator==(const TDiskIdentity&) const = default;
};

// Reads the identity of disk `number` now (sandbox image disks included). Fails with the
// system's text when the disk cannot be opened or read.
Result<TDiskIdentity> ReadDiskIdentity(int number);

}  // namespace vk
