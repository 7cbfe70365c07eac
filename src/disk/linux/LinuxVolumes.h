// Linux pieces of volume access shared by the mount and the format/check code: the block device
// that stands for a partition, loop devices over partitions of image disks, and unmounting. The
// mount table and sysfs are read through the platform layer (MountTable.h, BlockDevices.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "disk/uPartitionInfo.h"
#include "platform/PhysicalDisk.h"
#include "platform/Result.h"

namespace vk::internal::linuxvol {

// A loop device this process attached; detached again (and waited for) when released.
class LoopDevice {
 public:
  // Attaches the byte range of `file` as a new loop device. Needs root rights and
  // /dev/loop-control; the error names what is missing.
  static Result<std::unique_ptr<LoopDevice>> Attach(const std::string& file, uint64_t offset,
                                                    uint64_t length);
  ~LoopDevice();
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;

  const std::string& path() const { return path_; }
  // Detaches the device and waits until the kernel has let it go (a FUSE daemon that just
  // unmounted may still hold it for a moment). Idempotent.
  Status Detach();

 private:
  LoopDevice(int fd, int number, std::string path) : fd_(fd), number_(number), path_(std::move(path)) {}
  int fd_ = -1;
  int number_ = -1;
  std::string path_;
};

// Detaches a loop device that some earlier run of this program attached (by its path).
Status DetachLoopPath(const std::string& path);

// The loop devices attached to exactly this byte range of `file` ("/dev/loop3"), by anyone.
std::vector<std::string> LoopDevicesOver(const std::string& file, uint64_t offset, uint64_t length);

// The device through which the partition is reached now: the partition's block device of a
// real disk, or an attached loop device over the partition of an image disk. Empty when none
// exists (an image disk's partition without a loop device).
std::string ExistingDeviceOf(const TPartitionInfo& entry);

// The device for the partition, made when needed: for an image disk a new loop device (owned by
// `loop`), for a real disk its partition device. Fails for disks that hold the running system
// or program, whose partitions this program never mounts, formats or checks itself.
Result<std::string> DeviceFor(const TPartitionInfo& entry, std::unique_ptr<LoopDevice>& loop);

// Unmounts `mountPoint`: sync first; a busy file system is retried a few times, then detached
// lazily and reported as an error.
Status Unmount(const std::string& mountPoint);

// The kernel's name for a file system ("vfat", "exfat", "ntfs3") when /proc/filesystems lists
// it, else empty.
std::string KernelFileSystem(const std::string& windowsName);

// The Windows name of the file system on a device ("FAT32", "exFAT", ...), empty when none.
std::string FileSystemOnDevice(const std::string& devicePath);

// The description of the sandbox or real disk, or an error.
Result<platform::DiskDescription> DiskOf(const TPartitionInfo& entry);

bool IsRoot();

}  // namespace vk::internal::linuxvol
