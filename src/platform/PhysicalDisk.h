// Physical disks addressed by number, "(hdN)" and \\.\PhysicalDriveN alike.
//
// Windows: the system's physical drives. Linux: the whole-disk block devices, numbered in the
// order of their /sys/block names. Sandbox mode: when VELKARO_DISKS is set, the disks are
// exactly the image files it lists (see DiskSandbox.h and docs/disks.md) and no real disk is
// visible. Every disk feature and tool of the project resolves disk numbers here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Result.h"

namespace vk::platform {

enum class DiskBus { Unknown, Usb, Ata, Sata, Scsi, Nvme, Virtual, Image };

struct DiskDescription {
  int number = -1;
  std::string devicePath;     // \\.\PhysicalDrive0, /dev/sda, or the image file
  std::string vendor;
  std::string product;
  uint64_t size = 0;          // bytes
  uint32_t sectorSize = 512;  // logical sector size
  bool removable = false;
  DiskBus bus = DiskBus::Unknown;
  bool isImage = false;
  // The disk holds the running operating system or the running program. Such a disk is never
  // opened with DiskAccess::ReadWrite, whatever the caller asks: a stick tool must not be able to
  // overwrite the machine it runs on. Only DiskAccess::BootEntry writes to it, and only its boot
  // ranges.
  bool holdsSystem = false;
  bool holdsProgram = false;
};

// The disks present now, by ascending number. Numbers of absent disks are skipped.
std::vector<DiskDescription> ListPhysicalDisks();
Result<DiskDescription> DescribePhysicalDisk(int number);
bool DiskSandboxActive();

enum class DiskAccess {
  Read,
  ReadWrite,
  // Writes of the boot-entry operations (boot-store edits, the boot-record installer), allowed on
  // any disk, the one that holds the system included, but only where a boot entry lives: inside
  // the disk's boot partitions (MBR: the active partitions; GPT: the EFI system partitions) and
  // in the boot-code area in front of the first partition, never on a GPT header or entry array
  // sector, and never changing the disk signature and partition table of sector 0 (bytes
  // 440..511). The ranges come from the disk's own partition table when it is opened; every
  // other write fails with kErrAccessDenied and leaves the disk as it was (docs/disks.md).
  BootEntry,
};

// An open disk. Opening a disk that holds the system or the running program with ReadWrite fails
// with kErrAccessDenied. Opening for writing (ReadWrite, BootEntry) takes the disk exclusively (an
// exclusive lock on an image file, O_EXCL on a Linux block device, no sharing on Windows); a disk
// that another program holds fails with kErrSharingViolation. BootEntry also fails when the
// disk's partition table cannot be read (the allowed ranges would be unknown). Offsets and
// lengths need not be sector-aligned.
class PhysicalDisk {
 public:
  static Result<std::unique_ptr<PhysicalDisk>> Open(int number, DiskAccess access);
  virtual ~PhysicalDisk() = default;

  virtual const DiskDescription& description() const = 0;
  uint64_t size() const { return description().size; }
  uint32_t sectorSize() const { return description().sectorSize; }

  virtual Status Read(uint64_t offset, void* buffer, size_t length) = 0;
  virtual Status Write(uint64_t offset, const void* buffer, size_t length) = 0;
  virtual Status Flush() = 0;
};

// True while some other program holds the disk exclusively (checked by a short exclusive open).
bool IsDiskHeldElsewhere(int number);

}  // namespace vk::platform
