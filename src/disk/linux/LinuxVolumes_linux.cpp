#include "disk/linux/LinuxVolumes.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/loop.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstring>

#include "disk/uVolumeProbe.h"
#include "platform/BlockDevices.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/RawFile.h"
#include "platform/Strings.h"
#include "platform/linux/PosixError.h"

namespace vk::internal::linuxvol {

namespace {

using platform::ErrnoError;

std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  return ::realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

// The last component of a device path: "/dev/sdb" -> "sdb".
std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

}  // namespace

bool IsRoot() { return ::geteuid() == 0; }

// ---- loop devices ----

Result<std::unique_ptr<LoopDevice>> LoopDevice::Attach(const std::string& file, uint64_t offset,
                                                        uint64_t length) {
  if (!IsRoot())
    return MakeError(kErrAccessDenied, "attaching a loop device needs root rights");
  const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
  if (control < 0) return ErrnoError("no loop device: cannot open /dev/loop-control");
  const int backing = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  if (backing < 0) {
    ::close(control);
    return ErrnoError("cannot open " + file);
  }
  Error last = MakeError("no free loop device");
  // Another program may take the free device between the question and the attach: try again.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
    if (number < 0) {
      last = ErrnoError("no free loop device");
      break;
    }
    const std::string path = "/dev/loop" + std::to_string(number);
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    for (int wait = 0; fd < 0 && errno == ENOENT && wait < 20; ++wait) {
      platform::SleepMs(50);  // the device node appears shortly after the kernel made it
      fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    }
    if (fd < 0) {
      last = ErrnoError("cannot open " + path);
      continue;
    }
    if (::ioctl(fd, LOOP_SET_FD, backing) != 0) {
      last = ErrnoError("cannot attach " + path);
      ::close(fd);
      if (errno == EBUSY) continue;
      break;
    }
    loop_info64 info{};
    info.lo_offset = offset;
    info.lo_sizelimit = length;
    // With auto-clear the kernel detaches the device by itself once nothing holds it, so even a
    // program that dies leaves no loop device behind unless a mount still uses it.
    info.lo_flags = LO_FLAGS_AUTOCLEAR;
    std::strncpy(reinterpret_cast<char*>(info.lo_file_name), file.c_str(), LO_NAME_SIZE - 1);
    if (::ioctl(fd, LOOP_SET_STATUS64, &info) != 0) {
      last = ErrnoError("cannot set the range of " + path);
      ::ioctl(fd, LOOP_CLR_FD, 0);
      ::close(fd);
      break;
    }
    ::close(backing);
    ::close(control);
    return std::unique_ptr<LoopDevice>(new LoopDevice(fd, number, path));
  }
  ::close(backing);
  ::close(control);
  return last;
}

// A caller that must know whether the device went calls Detach itself; a destructor has no one
// to tell.
LoopDevice::~LoopDevice() { (void)Detach(); }

Status LoopDevice::Detach() {
  if (fd_ < 0) return Status::Ok();
  // While a FUSE daemon that was just unmounted still holds the device, the kernel only marks
  // it for clearing; it goes when the daemon has exited.
  // What tools wrote through the device may still sit in its page cache; clearing the device
  // would drop it, so it is written out to the image first.
  Status result;
  if (::fsync(fd_) != 0) result = ErrnoError("cannot write out " + path_);
  ::ioctl(fd_, LOOP_CLR_FD, 0);
  ::close(fd_);
  fd_ = -1;
  const std::string name = "loop" + std::to_string(number_);
  for (int wait = 0; wait < 100; ++wait) {
    auto device = platform::BlockDeviceByName(name);
    if (!device || device->loopBacking.empty()) return result;
    platform::SleepMs(50);
  }
  return MakeError(kErrSharingViolation, path_ + " is still attached: another program holds it");
}

Status DetachLoopPath(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ErrnoError("cannot open " + path);
  const int result = ::ioctl(fd, LOOP_CLR_FD, 0);
  const int error = errno;
  ::close(fd);
  if (result != 0 && error != ENXIO) return ErrnoError("cannot detach " + path, error);
  return Status::Ok();
}

std::vector<std::string> LoopDevicesOver(const std::string& file, uint64_t offset,
                                         uint64_t length) {
  std::vector<std::string> found;
  const std::string real = RealPath(file);
  auto devices = platform::ListBlockDevices();
  if (!devices) return found;
  for (const platform::BlockDevice& d : *devices) {
    if (d.loopBacking.empty() || d.loopBacking != real || d.loopOffset != offset) continue;
    if (d.loopSizeLimit != length && !(d.loopSizeLimit == 0 && d.size == length)) continue;
    found.push_back(d.devicePath);
  }
  return found;
}

// ---- the device of a partition ----

Result<platform::DiskDescription> DiskOf(const TPartitionInfo& entry) {
  return platform::DescribePhysicalDisk(entry.DiskNumber);
}

std::string ExistingDeviceOf(const TPartitionInfo& entry) {
  auto disk = DiskOf(entry);
  if (!disk) return {};
  if (disk->isImage) {
    auto loops = LoopDevicesOver(disk->devicePath, entry.Start, entry.Length);
    return loops.empty() ? std::string() : loops.front();
  }
  const std::string name = BaseName(disk->devicePath);
  auto devices = platform::ListBlockDevices();
  if (!devices) return {};
  for (const platform::BlockDevice& d : *devices)
    if (d.isPartition && d.diskName == name && d.start == entry.Start && d.size == entry.Length)
      return d.devicePath;
  return {};
}

Result<std::string> DeviceFor(const TPartitionInfo& entry, std::unique_ptr<LoopDevice>& loop) {
  auto disk = DiskOf(entry);
  if (!disk) return disk.error();
  if (disk->holdsSystem || disk->holdsProgram)
    return MakeError(kErrAccessDenied, "disk " + std::to_string(entry.DiskNumber) +
                                           " holds the running system or program");
  if (!disk->isImage) {
    std::string device = ExistingDeviceOf(entry);
    if (device.empty())
      return MakeError(kErrFileNotFound, "the system has no device for partition " +
                                             std::to_string(entry.Index + 1) + " of disk " +
                                             std::to_string(entry.DiskNumber));
    return device;
  }
  auto attached = LoopDevice::Attach(disk->devicePath, entry.Start, entry.Length);
  if (!attached) return attached.error();
  loop = std::move(*attached);
  return loop->path();
}

// ---- unmounting ----

Status Unmount(const std::string& mountPoint) {
  ::sync();
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (::umount2(mountPoint.c_str(), 0) == 0) return Status::Ok();
    if (errno != EBUSY) return ErrnoError("cannot unmount " + mountPoint);
    platform::SleepMs(200);
  }
  // Still busy: detach it from the namespace so that nothing new lands on the disk through it,
  // and say so, since the file system is only written out once its users let go.
  if (::umount2(mountPoint.c_str(), MNT_DETACH) != 0)
    return ErrnoError("cannot unmount " + mountPoint);
  return MakeError(kErrSharingViolation,
                   mountPoint + " was busy and has only been detached; programs still use it");
}

// ---- file systems ----

std::string KernelFileSystem(const std::string& windowsName) {
  std::string kernel;
  if (windowsName == "FAT" || windowsName == "FAT32") kernel = "vfat";
  else if (EqualsNoCase(windowsName, "exFAT")) kernel = "exfat";
  else if (windowsName == "NTFS") kernel = "ntfs3";
  if (kernel.empty()) return {};
  auto text = platform::ReadFileBytes("/proc/filesystems");
  if (!text) return {};
  for (const std::string& line : Split(*text, '\n')) {
    std::vector<std::string> f = Split(Trim(line), '\t');
    if (!f.empty() && Trim(f.back()) == kernel) return kernel;
  }
  return {};
}

std::string FileSystemOnDevice(const std::string& devicePath) {
  auto file = platform::RawFile::Open(devicePath, platform::RawFile::Mode::Read);
  if (!file) return {};
  auto size = (*file)->Size();
  if (!size) return {};
  platform::RawFile& f = **file;
  auto facts = ProbeVolume(
      [&](uint64_t offset, void* buffer, size_t length) { return f.ReadAt(offset, buffer, length); },
      *size, false);
  return facts ? facts->Info.FileSystem : std::string();
}

}  // namespace vk::internal::linuxvol
