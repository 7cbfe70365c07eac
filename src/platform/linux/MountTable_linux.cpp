/*
 * Finds where a block device is mounted by filtering this process's own mount table, keeping a
 * mount when either its device number or its resolved source path matches.
 */
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "platform/FileSystem.h"
#include "platform/MountTable.h"

namespace vk::platform {

namespace {

// The resolved path, or the path as given when nothing exists there.
std::string ResolvedOrAsGiven(const std::string& path) {
  std::string resolved = ResolvedPath(path);
  return resolved.empty() ? path : resolved;
}

}  // namespace

Result<std::vector<MountRecord>> ReadMountTable() {
  auto text = ReadFileBytes("/proc/self/mountinfo");
  if (!text) return text.error();
  return ParseMountInfo(*text);
}

Result<std::vector<MountRecord>> MountsOfDevice(const std::string& devicePath) {
  std::vector<MountRecord> found;
  struct stat st {};
  // A path that is empty, missing or not a block device gives an empty list, not an error.
  if (devicePath.empty() || ::stat(devicePath.c_str(), &st) != 0 || !S_ISBLK(st.st_mode))
    return found;
  auto mounts = ReadMountTable();
  if (!mounts) return mounts.error();
  const std::string real = ResolvedOrAsGiven(devicePath);
  for (MountRecord& m : *mounts) {
    const bool sameNumber = m.major == major(st.st_rdev) && m.minor == minor(st.st_rdev);
    // File systems such as btrfs show an anonymous device number in the table, so the source is
    // compared too; sources like "tmpfs" are no paths and are passed over.
    const bool sameSource =
        !m.source.empty() && m.source[0] == '/' && ResolvedOrAsGiven(m.source) == real;
    if (sameNumber || sameSource) found.push_back(std::move(m));
  }
  return found;
}

}  // namespace vk::platform
