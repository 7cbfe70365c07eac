// On Linux the "drives" are the mount points of file systems that live on disks (plus the root,
// which in a container may be an overlay), read from the mount table (MountTable.h).
#include <limits.h>
#include <stdlib.h>
#include <sys/statvfs.h>

#include <set>

#include "platform/BlockDevices.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/MountTable.h"
#include "platform/Strings.h"
#include "platform/linux/PosixError.h"

namespace vk::platform {

namespace {

struct MountEntry {
  std::string source, root, type;
};

// The type must match exactly as the mount table spells it; "fuseblk" covers FUSE file systems on
// a block device, such as ntfs-3g.
bool IsDiskFileSystem(const std::string& type) {
  static const std::set<std::string> kTypes = {
      "ext2", "ext3", "ext4", "xfs", "btrfs", "vfat", "msdos", "exfat", "ntfs", "ntfs3",
      "fuseblk", "f2fs", "jfs", "reiserfs", "iso9660", "udf", "hfsplus", "zfs"};
  return kTypes.count(type) > 0;
}

bool IsRemoteFileSystem(const std::string& type) {
  return type == "nfs" || type == "nfs4" || type == "cifs" || type == "smb3" ||
         type == "fuse.sshfs";
}

// A mount table that cannot be read gives an empty list, not an error; ListDriveRoots then still
// returns "/".
std::vector<MountEntry> ReadMounts() {
  std::vector<MountEntry> mounts;
  auto table = ReadMountTable();
  if (!table) return mounts;
  for (MountRecord& m : *table)
    mounts.push_back({std::move(m.source), std::move(m.mountPoint), std::move(m.fsType)});
  return mounts;
}

// The closing slash lets DriveRootOf compare by prefix: "/mnt/a/" is no prefix of "/mnt/ab/x/",
// while "/mnt/a" would be.
std::string WithSlash(std::string p) {
  if (p.empty() || p.back() != '/') p += '/';
  return p;
}

}  // namespace

std::vector<std::string> ListDriveRoots() {
  std::vector<std::string> roots;
  std::set<std::string> seen;
  for (const MountEntry& m : ReadMounts()) {
    // A source under /dev/ admits disk file systems whose type is not in the list.
    bool wanted = m.root == "/" || IsDiskFileSystem(m.type) || IsRemoteFileSystem(m.type) ||
                  StartsWithNoCase(m.source, "/dev/");
    if (!wanted || m.type == "tmpfs" || m.type == "devtmpfs") continue;
    std::string root = WithSlash(m.root);
    // Several mounts on one folder give one root, at the place of the first.
    if (seen.insert(root).second) roots.push_back(root);
  }
  // The root belongs in the list even when the loop passed over it, as it does for a tmpfs root;
  // it then goes to the front.
  if (seen.insert("/").second) roots.insert(roots.begin(), "/");
  return roots;
}

DriveType GetDriveKind(const std::string& root) {
  std::string want = WithSlash(root);
  const MountEntry* found = nullptr;
  // `found` points into this vector, so the vector must live until the last use of `found`.
  std::vector<MountEntry> mounts = ReadMounts();
  for (const MountEntry& m : mounts)
    if (WithSlash(m.root) == want) found = &m;  // the last mount on a point is the visible one
  // An existing folder that is no mount point gives kDriveNoRootDir; anything else that is not
  // mounted gives kDriveUnknown.
  if (!found) return DirExists(root) ? kDriveNoRootDir : kDriveUnknown;
  if (IsRemoteFileSystem(found->type)) return kDriveRemote;
  if (found->type == "iso9660" || found->type == "udf") return kDriveCdrom;
  if (found->type == "tmpfs" || found->type == "ramfs") return kDriveRamdisk;
  // A source that is no block device (an overlay root, a FUSE name) counts as fixed.
  auto device = BlockDeviceOfNode(found->source);
  return device && device->removable ? kDriveRemovable : kDriveFixed;
}

std::string DriveRootOf(const std::string& path) {
  std::string real = ResolvedPath(path);
  // A path that does not resolve is matched as given; a relative one then fits no root and the
  // result is empty. The added slash lets a mount point match itself.
  real = WithSlash(real.empty() ? path : real);
  std::string best;
  // The longest matching root wins: for "/mnt/usb/a.txt", "/mnt/usb/" is taken over "/".
  for (const std::string& root : ListDriveRoots())
    if (real.compare(0, root.size(), root) == 0 && root.size() > best.size()) best = root;
  return best;
}

bool DriveReportsSize(const std::string& root) {
  struct statvfs st {};
  // Pseudo file systems such as proc answer statvfs with zero blocks, so success alone does not
  // mean there is a size.
  return ::statvfs(root.c_str(), &st) == 0 && st.f_blocks > 0;
}

Result<SpaceInfo> QuerySpace(const std::string& root) {
  struct statvfs st {};
  if (::statvfs(root.c_str(), &st) != 0) return ErrnoError("cannot query " + root);
  SpaceInfo s;
  // f_bavail leaves out the blocks reserved for the superuser and f_bfree counts them, so
  // freeForCaller can be less than totalFree. All three counts are in units of f_frsize, not
  // f_bsize.
  s.freeForCaller = uint64_t(st.f_bavail) * st.f_frsize;
  s.total = uint64_t(st.f_blocks) * st.f_frsize;
  s.totalFree = uint64_t(st.f_bfree) * st.f_frsize;
  return s;
}

bool HasDriveLetters() { return false; }

Status DefineDriveLetter(const std::string&, const std::string&) {
  return NotOnThisSystem("drive letters");
}

Status RemoveDriveLetter(const std::string&, const std::string&) {
  return NotOnThisSystem("drive letters");
}

Status DefinePartitionLetter(int, int, const std::string&, bool) {
  return NotOnThisSystem("drive letters");
}

}  // namespace vk::platform
