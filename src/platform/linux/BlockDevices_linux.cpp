// Block devices through sysfs: /sys/class/block/NAME for a kernel name, /sys/dev/block/MAJ:MIN
// for a device number. A partition's folder lies inside its disk's folder and holds a file
// "partition"; a loop device's folder holds "loop/backing_file" while something is attached.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "platform/BlockDevices.h"
#include "platform/FileSystem.h"
#include "platform/MountTable.h"
#include "platform/Strings.h"
#include "platform/linux/PosixError.h"

namespace vk::platform {

namespace {


// A missing, unreadable or empty attribute gives the empty string. Trim takes off the newline that
// sysfs puts after a value.
std::string SysText(const std::string& path) {
  auto text = ReadFileBytes(path);
  return text ? Trim(*text) : std::string();
}

// Missing, malformed and negative values become 0, so a caller cannot tell them from a real zero.
uint64_t SysNumber(const std::string& path) {
  auto n = ParseInt(SysText(path));
  return n && *n >= 0 ? uint64_t(*n) : 0;
}

// Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole string comes
// back.
std::string LastComponent(const std::string& path) {
  return path.substr(path.find_last_of('/') + 1);
}

// The size check keeps the root folder "/" from becoming empty.
std::string WithoutSlash(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// Reads the device whose sysfs folder (resolved) is `dir`.
BlockDevice FromSysDir(const std::string& dir) {
  BlockDevice d;
  d.name = LastComponent(dir);
  d.devicePath = "/dev/" + d.name;
  d.isPartition = FileExists(dir + "/partition");
  // For ".../block/sda/sda1" this is ".../block/sda", so diskName becomes "sda"; a whole disk is
  // its own disk. The removable flag is read there because sysfs keeps it with the disk, not with
  // the partition.
  const std::string diskDir = d.isPartition ? dir.substr(0, dir.find_last_of('/')) : dir;
  d.diskName = LastComponent(diskDir);
  d.removable = SysText(diskDir + "/removable") == "1";
  // sysfs counts start and size in 512-byte units whatever the sector size.
  d.size = SysNumber(dir + "/size") * 512;
  // A start of 2048 units gives 2048 * 512 = 1048576 bytes.
  if (d.isPartition) d.start = SysNumber(dir + "/start") * 512;
  const std::string backing = SysText(dir + "/loop/backing_file");
  if (!backing.empty()) {
    // The backing file may no longer resolve, for example after it was deleted; the text from
    // sysfs is kept then.
    const std::string real = ResolvedPath(backing);
    d.loopBacking = real.empty() ? backing : real;
    d.loopOffset = SysNumber(dir + "/loop/offset");
    d.loopSizeLimit = SysNumber(dir + "/loop/sizelimit");
  }
  return d;
}

Result<BlockDevice> FromLink(const std::string& link, const std::string& what) {
  // The link has to be resolved first: /sys/class/block is flat, and FromSysDir finds a
  // partition's disk through the parent folder.
  const std::string dir = ResolvedPath(link);
  if (dir.empty()) return ErrnoError("sysfs does not know the block device " + what);
  return FromSysDir(dir);
}

}  // namespace

Result<BlockDevice> BlockDeviceByName(const std::string& name) {
  // A slash would let the name lead out of /sys/class/block, so only a single path component is
  // accepted.
  if (name.empty() || name.find('/') != std::string::npos)
    return MakeError(kErrInvalidParameter, "not a block device name: \"" + name + "\"");
  return FromLink("/sys/class/block/" + name, name);
}

Result<BlockDevice> BlockDeviceByNumber(uint32_t maj, uint32_t min) {
  const std::string number = std::to_string(maj) + ":" + std::to_string(min);
  return FromLink("/sys/dev/block/" + number, number);
}

Result<BlockDevice> BlockDeviceOfNode(const std::string& devicePath) {
  struct stat st {};
  if (::stat(devicePath.c_str(), &st) != 0) return ErrnoError("cannot find " + devicePath);
  if (!S_ISBLK(st.st_mode))
    return MakeError(kErrInvalidParameter, devicePath + " is not a block device");
  // st_rdev is the device the node stands for; st_dev would be the file system that holds the
  // node.
  return BlockDeviceByNumber(major(st.st_rdev), minor(st.st_rdev));
}

Result<BlockDevice> BlockDeviceHolding(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return ErrnoError("cannot find " + path);
  // Major number 0 marks file systems without a block device of their own number, such as tmpfs or
  // an overlay.
  if (major(st.st_dev) == 0)
    return MakeError(kErrNotSupported, path + " lies on a file system without a disk");
  return BlockDeviceByNumber(major(st.st_dev), minor(st.st_dev));
}

Result<BlockDevice> BlockDeviceOfVolume(const std::string& mountPointOrNode) {
  struct stat st {};
  if (::stat(mountPointOrNode.c_str(), &st) != 0)
    return ErrnoError("cannot find " + mountPointOrNode);
  if (S_ISBLK(st.st_mode)) return BlockDeviceByNumber(major(st.st_rdev), minor(st.st_rdev));
  const std::string real = ResolvedPath(mountPointOrNode);
  // The comparison below is exact, so "/mnt/data/" must become "/mnt/data", the form the table is
  // expected to hold.
  const std::string want = WithoutSlash(real.empty() ? mountPointOrNode : real);
  auto mounts = ReadMountTable();
  if (!mounts) return mounts.error();
  const MountRecord* found = nullptr;
  for (const MountRecord& m : *mounts)
    if (m.mountPoint == want) found = &m;  // the last mount on a folder is the one seen there
  if (!found) return MakeError(kErrFileNotFound, mountPointOrNode + " is not a mount point");
  struct stat source {};
  // The source node is tried before the mount's device number, because a file system such as btrfs
  // shows major 0 there although its source is a block device.
  if (!found->source.empty() && found->source[0] == '/' &&
      ::stat(found->source.c_str(), &source) == 0 && S_ISBLK(source.st_mode))
    return BlockDeviceByNumber(major(source.st_rdev), minor(source.st_rdev));
  if (found->major != 0) return BlockDeviceByNumber(found->major, found->minor);
  return MakeError(kErrNotSupported, mountPointOrNode + " is not a file system on a disk");
}

Result<std::vector<BlockDevice>> ListBlockDevices() {
  auto entries = ListDir("/sys/class/block");
  if (!entries) return entries.error();
  std::vector<BlockDevice> devices;
  for (const DirEntry& e : *entries) {
    const std::string dir = ResolvedPath("/sys/class/block/" + e.name);
    // A device that disappears between the listing and this step no longer resolves and is
    // skipped.
    if (!dir.empty()) devices.push_back(FromSysDir(dir));
  }
  return devices;
}

}  // namespace vk::platform
