// The sandbox definition: VELKARO_DISKS lists image files that stand in for the machine's disks.
// Entries are separated by ';'. An entry is PATH, or PATH|CLASS|Vendor Product with the class
// removable (a USB stick), fixed (an internal disk) or system (an internal disk that stands for
// the one holding the running system). The vendor is the first word of the last field, the
// product the rest.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "PhysicalDisk.h"
#include "Result.h"

namespace vk::platform {

struct SandboxDisk {
  int number = -1;        // position in the list
  std::string path;
  bool removable = true;
  bool holdsSystem = false;  // class "system": described as holding the running system
  std::string vendor = "Velkaro";
  std::string product = "Image Disk";
};

constexpr const char* kSandboxVariable = "VELKARO_DISKS";

// Parses a definition; a malformed entry is an error naming it (nothing is half-used).
Result<std::vector<SandboxDisk>> ParseSandbox(const std::string& definition);
// True when VELKARO_DISKS is set and not blank: then no real disk is ever visible, even when the
// definition is malformed.
bool SandboxVariableSet();
// The sandbox in force; a malformed definition is an error (and no disk at all is visible).
Result<std::vector<SandboxDisk>> ActiveSandbox();

// Description of a listed image (absent file: error kErrFileNotFound).
Result<DiskDescription> DescribeSandboxDisk(const SandboxDisk& disk);
// Opens the image for reading (Read) or writing (any other access), without the guards of
// PhysicalDisk::Open, which is what callers use.
Result<std::unique_ptr<PhysicalDisk>> OpenSandboxDisk(const SandboxDisk& disk, DiskAccess access);
bool IsSandboxDiskHeld(const SandboxDisk& disk);

}  // namespace vk::platform
