// One physical disk of the inventory: what the stick pages list and what tasks hold while they
// work on a disk.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vk {

// Values of TDiskInfo::DiskClass.
enum TDiskClass : uint8_t { dcFixed = 1, dcRemovable = 2 };

// The boot firmware indicator before the BCD reader has looked at the disk.
inline constexpr int32_t kBootStyleUndetermined = 2;

struct TDiskInfo {
  int32_t Number = -1;     // N of "\\.\PhysicalDriveN" and "(hdN)"
  std::string Name;        // vendor, one blank, product; trimmed
  uint8_t DiskClass = dcFixed;
  uint64_t Size = 0;       // bytes
  uint8_t HoldsSystem = 0;  // set by the BCD reader: the disk of the system's boot manager
  int32_t BootStyle = kBootStyleUndetermined;
  uint8_t IsNew = 0;       // the last scan found the disk and the scan before did not
  uint32_t SectorSize = 512;

  // The disk holds the running operating system (the Windows folder, Linux's root) or the
  // running program. Such a disk is never offered as a stick, and no stick operation of the
  // manager runs on it, whatever its class says: a card reader or a USB disk can be the disk the
  // machine runs from.
  uint8_t RunsSystem = 0;
  uint8_t RunsProgram = 0;
  uint8_t IsImage = 0;     // an image file registered as a disk
  std::string DevicePath;  // "\\.\PhysicalDrive1", "/dev/sdb" or the image file

  bool IsProtected() const { return RunsSystem != 0 || RunsProgram != 0; }
  bool IsStickCandidate() const { return DiskClass == dcRemovable && !IsProtected(); }
};

// Entries are shared and never changed once the manager has published them: a task or a page
// that holds one keeps a consistent record even while a later scan replaces the list.
using TDiskRef = std::shared_ptr<const TDiskInfo>;

}  // namespace vk
