// Volume access on Linux: mount points instead of drive letters (docs/volume-access.md).
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "disk/linux/LinuxVolumes.h"
#include "disk/uVolumeProbe.h"
#include "disk/uVolumeSystem.h"
#include "platform/BlockDevices.h"
#include "platform/FileSystem.h"
#include "platform/MountTable.h"
#include "platform/PhysicalDisk.h"
#include "platform/Process.h"
#include "platform/RawFile.h"
#include "platform/Strings.h"
#include "platform/VolumeExtents.h"
#include "platform/linux/PosixError.h"

namespace vk::internal {

using namespace linuxvol;

namespace {

constexpr const char* kMountFolderPrefix = "mnt-";

std::string WithSlash(std::string p) {
  if (p.empty() || p.back() != '/') p += '/';
  return p;
}

std::string WithoutSlash(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// The folder below which temporary mounts are made; each mount folder carries the process id, so
// that folders of processes that died can be told from those of running ones.
std::string MountBase() { return platform::TempDirectory() + "velkaro-volumes/"; }

// A FUSE program on the search path, or empty.
std::string FindProgram(const std::string& name) {
  for (const char* dir : {"/usr/bin/", "/usr/sbin/", "/bin/", "/sbin/", "/usr/local/bin/"})
    if (::access((std::string(dir) + name).c_str(), X_OK) == 0) return std::string(dir) + name;
  return {};
}

// The FUSE program and its Debian package for a file system that has one.
struct FuseDriver {
  std::string program;
  std::string package;
};
FuseDriver FuseDriverFor(const std::string& fileSystem) {
  if (fileSystem == "NTFS") return {"ntfs-3g", "ntfs-3g"};
  if (fileSystem == "exFAT") return {"mount.exfat-fuse", "exfat-fuse"};
  return {};
}

Result<TVolumeFacts> ProbeEntry(const TPartitionInfo& entry) {
  auto disk = platform::PhysicalDisk::Open(entry.DiskNumber, platform::DiskAccess::Read);
  if (!disk) return disk.error();
  platform::PhysicalDisk& d = **disk;
  return ProbeVolume(
      [&](uint64_t offset, void* buffer, size_t length) -> Status {
        if (offset > entry.Length || length > entry.Length - offset)
          return MakeError(kErrInvalidParameter, "a volume structure lies outside its partition");
        return d.Read(entry.Start + offset, buffer, length);
      },
      entry.Length, false);
}

// A temporary mount: the loop device (for image disks), the folder and the mount, undone in the
// reverse order.
class TemporaryMount final : public TTemporaryPlace {
 public:
  // A release whose outcome matters is called before; a destructor has no one to tell.
  ~TemporaryMount() override { (void)Release(); }
  const std::string& Root() const override { return root_; }
  const std::string& Device() const override { return device_; }
  Status Release() override {
    Status result;
    auto keep = [&](Status s) {
      if (result && !s) result = s;
    };
    if (mounted_) {
      Status s = Unmount(WithoutSlash(root_));
      // A lazily detached mount still leaves the namespace; only a failed unmount keeps it.
      mounted_ = !s && s.error().code != kErrSharingViolation;
      keep(s);
    }
    if (folderMade_ && !mounted_) {
      if (::rmdir(WithoutSlash(root_).c_str()) == 0 || errno == ENOENT) folderMade_ = false;
      else keep(platform::ErrnoError("cannot remove " + root_));
    }
    if (loop_ && !mounted_) {
      keep(loop_->Detach());
      loop_.reset();
    }
    if (!mounted_) lock_.reset();
    return result;
  }

  std::unique_ptr<LoopDevice> loop_;
  std::unique_ptr<platform::PhysicalDisk> lock_;  // keeps other writers off an image disk
  std::string root_;
  std::string device_;
  bool folderMade_ = false;
  bool mounted_ = false;
};

Result<std::string> NewMountFolder() {
  static std::atomic<int> counter{0};
  const std::string base = MountBase();
  if (Status s = platform::CreateDirs(base); !s) return s.error();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string folder = base + kMountFolderPrefix +
                               std::to_string(platform::CurrentProcessId()) + "-" +
                               std::to_string(++counter);
    if (::mkdir(folder.c_str(), 0700) == 0) return folder;
    if (errno != EEXIST) return platform::ErrnoError("cannot create " + folder);
  }
  return MakeError("cannot create a mount folder below " + base);
}

}  // namespace

std::string FindMountedRoot(const TPartitionInfo& entry) {
  const std::string device = ExistingDeviceOf(entry);
  if (device.empty()) return {};
  auto mounts = platform::MountsOfDevice(device);
  return !mounts || mounts->empty() ? std::string() : WithSlash(mounts->front().mountPoint);
}

Result<std::unique_ptr<TTemporaryPlace>> MakeTemporaryPlace(const TPartitionInfo& entry) {
  auto facts = ProbeEntry(entry);
  if (!facts) return facts.error();
  const std::string fs = facts->Info.FileSystem;
  const std::string kernel = KernelFileSystem(fs);
  const FuseDriver fuse = FuseDriverFor(fs);
  const std::string fuseProgram = kernel.empty() && !fuse.program.empty() ? FindProgram(fuse.program) : "";
  if (kernel.empty() && fuseProgram.empty()) {
    if (fuse.program.empty())
      return MakeError(kErrNotSupported, "mounting a " + fs +
                                             " partition needs the kernel's vfat file system, "
                                             "which this kernel does not have");
    return MakeError(kErrNotSupported, "mounting an " + fs + " partition needs the kernel's " +
                                           (fs == "NTFS" ? "ntfs3" : "exfat") + " file system or " +
                                           fuse.program + " (package " + fuse.package + ")");
  }
  if (!IsRoot())
    return MakeError(kErrAccessDenied, "mounting an " + fs + " partition needs root rights");
  if (!fuseProgram.empty() && !platform::PathExists("/dev/fuse"))
    return MakeError(kErrNotSupported, "FUSE is not available: /dev/fuse is missing");

  auto mount = std::make_unique<TemporaryMount>();
  auto disk = platform::DescribePhysicalDisk(entry.DiskNumber);
  if (disk && disk->isImage) {
    auto lock = platform::PhysicalDisk::Open(entry.DiskNumber, platform::DiskAccess::ReadWrite);
    if (!lock) return lock.error();
    mount->lock_ = std::move(*lock);
  }
  auto device = DeviceFor(entry, mount->loop_);
  if (!device) return device.error();
  mount->device_ = *device;
  auto folder = NewMountFolder();
  if (!folder) return folder.error();
  mount->root_ = WithSlash(*folder);
  mount->folderMade_ = true;

  if (!kernel.empty()) {
    const std::string options = "uid=" + std::to_string(::getuid()) + ",gid=" + std::to_string(::getgid());
    if (::mount(device->c_str(), folder->c_str(), kernel.c_str(), MS_NOSUID | MS_NODEV | MS_NOEXEC,
                options.c_str()) != 0)
      return platform::ErrnoError("cannot mount " + *device + " (" + kernel + ")");
    mount->mounted_ = true;
  } else {
    auto run = platform::RunAndCapture(
        platform::JoinCommandLine({fuseProgram, *device, *folder}), "", 65536);
    if (!run) return run.error();
    auto mounts = platform::MountsOfDevice(*device);
    mount->mounted_ = mounts && !mounts->empty();
    if (run->exitCode != 0 || !mount->mounted_)
      return MakeError("cannot mount " + *device + " with " + fuse.program + ": " + Trim(run->bytes));
  }
  return std::unique_ptr<TTemporaryPlace>(std::move(mount));
}

std::string SystemVolumeDevice(int disk, uint64_t start, uint64_t length) {
  TPartitionInfo where;
  where.DiskNumber = disk;
  where.Start = start;
  where.Length = length;
  return ExistingDeviceOf(where);
}

Result<TArrDiskExtent> SystemExtents(const std::string& path) {
  auto extents = platform::QueryVolumeExtents(path);
  if (!extents) return extents.error();
  TArrDiskExtent out;
  for (const platform::VolumeExtent& x : *extents) out.push_back({x.disk, x.start, x.length});
  return out;
}

Status SystemRemoveLetter(const TPartitionInfo& entry) {
  const std::string device = ExistingDeviceOf(entry);
  auto mounts = platform::MountsOfDevice(device);
  if (!mounts) return mounts.error();
  for (auto it = mounts->rbegin(); it != mounts->rend(); ++it)
    if (Status s = Unmount(it->mountPoint); !s) return s;
  return Status::Ok();
}

Result<platform::SpaceInfo> SystemSpace(const std::string& root) { return platform::QuerySpace(root); }

bool ReadWithTemporaryLetters(const TPartitionInfo&) { return false; }

Result<TVolumeInformation> SystemVolumeInfo(const std::string& root) {
  auto device = platform::BlockDeviceOfVolume(root);
  if (!device) return device.error();
  auto file = platform::RawFile::Open(device->devicePath, platform::RawFile::Mode::Read);
  if (!file) return file.error();
  auto size = (*file)->Size();
  if (!size) return size.error();
  platform::RawFile& f = **file;
  auto facts = ProbeVolume(
      [&](uint64_t offset, void* buffer, size_t length) { return f.ReadAt(offset, buffer, length); },
      *size, false);
  if (!facts) return facts.error();
  return facts->Info;
}

int SystemCleanStale() {
  auto entries = platform::ListDir(MountBase());
  if (!entries) return 0;
  int cleaned = 0;
  for (const platform::DirEntry& e : *entries) {
    if (!e.isDir || !StartsWithNoCase(e.name, kMountFolderPrefix)) continue;
    std::vector<std::string> parts = Split(e.name.substr(4), '-');
    auto pid = parts.size() == 2 ? ParseInt(parts[0]) : std::nullopt;
    if (!pid || *pid <= 0) continue;
    if (uint32_t(*pid) == platform::CurrentProcessId() ||
        platform::DirExists("/proc/" + std::to_string(*pid)))
      continue;
    const std::string folder = MountBase() + e.name;
    bool stillMounted = false;
    auto mounts = platform::ReadMountTable();
    if (!mounts) continue;
    for (const platform::MountRecord& m : *mounts) {
      if (m.mountPoint != folder) continue;
      Status s = Unmount(folder);
      if (!s && s.error().code != kErrSharingViolation) stillMounted = true;
      // The loop device under a mount of ours was ours too.
      if (StartsWithNoCase(m.source, "/dev/loop"))
        IgnoreFailure(DetachLoopPath(m.source),
                      "a loop device left attached only holds its image file open");
    }
    if (!stillMounted && ::rmdir(folder.c_str()) == 0) ++cleaned;
  }
  return cleaned;
}

}  // namespace vk::internal
