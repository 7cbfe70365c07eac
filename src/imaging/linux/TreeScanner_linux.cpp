// The tree scan on a POSIX file system: names, sizes, times, hard links and symbolic links. The
// system has no Windows security descriptors, alternate streams or short names, so an image
// captured here has none (which is what an image of such a tree is meant to say, not a loss).
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

#include "imaging/ReparseLink.h"
#include "imaging/TreeScanner.h"
#include "imaging/Utf16.h"
#include "platform/LittleEndian.h"

namespace vk::imaging {

namespace {

constexpr uint32_t kAttrNormal = 0x80;
constexpr uint32_t kSymlinkRelative = 1;

Error ScanError(const std::string& what, const std::string& path) {
  return MakeError("cannot " + what + " " + path + ": " + std::strerror(errno));
}

uint64_t FileTimeOf(const struct timespec& t) {
  constexpr int64_t kEpochDifference = 11644473600LL;
  return static_cast<uint64_t>((static_cast<int64_t>(t.tv_sec) + kEpochDifference) * 10000000LL +
                               t.tv_nsec / 100);
}

// An absolute link target that leads into the captured folder (identified by its device and
// inode) becomes the rest of the path after that folder, with its leading '/' — or "" for the
// folder itself; other targets are returned unchanged with `fixed` false.
std::string RelativeToRoot(const std::string& target, dev_t rootDev, ino_t rootIno, bool& fixed) {
  fixed = false;
  for (size_t cut = 1; cut <= target.size(); ++cut) {
    if (cut != target.size() && target[cut] != '/') continue;
    struct stat st{};
    if (::stat(target.substr(0, cut).c_str(), &st) != 0) continue;
    if (st.st_dev == rootDev && st.st_ino == rootIno) {
      fixed = true;
      return target.substr(cut);
    }
  }
  return target;
}

// The reparse data of a symbolic link to `target` (a POSIX path), as the imaging tools store
// such links: '/' and '\' swapped, an absolute target behind the dummy device prefix "\??\C:"
// and without the relative flag, a relative one with it.
Result<std::string> SymlinkReparseData(const std::string& target) {
  std::string swapped = target;
  for (char& c : swapped) {
    if (c == '/') {
      c = '\\';
    } else if (c == '\\') {
      c = '/';
    }
  }
  const bool absolute = swapped.empty() || swapped[0] == '\\';
  auto name = Utf8ToUtf16Le(swapped);
  if (!name) return name.error();
  auto prefix = Utf8ToUtf16Le("\\??\\C:");
  const std::string substitute = absolute ? *prefix + *name : *name;
  // The print name leaves out the "\??\" part of the prefix.
  const std::string print = absolute ? substitute.substr(8) : substitute;
  if (substitute.size() + print.size() + 16 > 0xFFFF) return MakeError("the link target is too long");
  std::string data(12, '\0');
  auto* p = reinterpret_cast<uint8_t*>(data.data());
  platform::StoreLe16(p, 0);
  platform::StoreLe16(p + 2, static_cast<uint16_t>(substitute.size()));
  platform::StoreLe16(p + 4, static_cast<uint16_t>(substitute.size() + 2));
  platform::StoreLe16(p + 6, static_cast<uint16_t>(print.size()));
  platform::StoreLe32(p + 8, absolute ? 0 : kSymlinkRelative);
  data += substitute;
  data.append(2, '\0');
  data += print;
  data.append(2, '\0');
  // The 8-byte head (tag, length, reserved) is not part of the stored data; the length is.
  return data;
}

}  // namespace

Result<ScannedTree> ScanTree(const std::string& rootPath) {
  std::string root = rootPath;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  struct stat rootStat{};
  if (::stat(root.c_str(), &rootStat) != 0) return ScanError("examine", root);
  if (!S_ISDIR(rootStat.st_mode)) return MakeError(root + " is not a folder");

  ScannedTree tree;
  ScannedEntry top;
  top.path = root;
  top.entry.attributes = kAttrDirectory;
  top.entry.creationTime = FileTimeOf(rootStat.st_mtim);
  top.entry.writeTime = FileTimeOf(rootStat.st_mtim);
  top.entry.accessTime = FileTimeOf(rootStat.st_atim);
  tree.entries.push_back(std::move(top));

  std::map<std::pair<dev_t, ino_t>, size_t> firstName;
  // Folders still to be listed; a list, not recursion, however deep the tree.
  std::vector<size_t> pending{0};
  while (!pending.empty()) {
    const size_t folder = pending.back();
    pending.pop_back();
    const std::string folderPath = tree.entries[folder].path;
    DIR* dir = ::opendir(folderPath.c_str());
    if (dir == nullptr) return ScanError("list the folder", folderPath);
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* d = ::readdir(dir)) {
      if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0) {
        names.emplace_back(d->d_name);
      }
      errno = 0;
    }
    const int listError = errno;
    ::closedir(dir);
    if (listError != 0) {
      errno = listError;
      return ScanError("list the folder", folderPath);
    }
    for (const std::string& name : names) {
      if (!Utf8ToUtf16Le(name)) return MakeError("the name of " + folderPath + "/" + name +
                                                 " is not UTF-8, which an image cannot hold");
      const std::string path = folderPath + "/" + name;
      struct stat st{};
      if (::lstat(path.c_str(), &st) != 0) return ScanError("examine", path);
      ScannedEntry e;
      e.path = path;
      e.entry.name = name;
      e.entry.parent = folder;
      e.entry.creationTime = FileTimeOf(st.st_mtim);
      e.entry.writeTime = FileTimeOf(st.st_mtim);
      e.entry.accessTime = FileTimeOf(st.st_atim);
      if (S_ISDIR(st.st_mode)) {
        e.entry.attributes = kAttrDirectory;
      } else if (S_ISREG(st.st_mode)) {
        e.entry.attributes = kAttrNormal;
        e.dataSize = static_cast<uint64_t>(st.st_size);
        if (st.st_nlink > 1) {
          auto [it, first] = firstName.emplace(std::make_pair(st.st_dev, st.st_ino),
                                               tree.entries.size());
          if (!first) e.linkedTo = it->second;
        }
      } else if (S_ISLNK(st.st_mode)) {
        std::string target(4096, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0) return ScanError("read the link", path);
        if (static_cast<size_t>(length) >= target.size()) {
          return MakeError("the target of the link " + path + " is too long");
        }
        target.resize(static_cast<size_t>(length));
        e.entry.reparseFlags = kReparseNotFixed;
        if (!target.empty() && target[0] == '/') {
          bool fixed = false;
          target = RelativeToRoot(target, rootStat.st_dev, rootStat.st_ino, fixed);
          if (fixed) {
            e.entry.reparseFlags = 0;
            tree.fixedLinks = true;
          }
        }
        auto data = SymlinkReparseData(target);
        if (!data) return MakeError("the link " + path + ": " + data.error().text);
        e.reparseData = std::move(*data);
        e.entry.reparseTag = kReparseTagSymlink;
        e.entry.attributes = kAttrReparsePoint;
        // A link to a folder is a folder link on Windows.
        struct stat targetStat{};
        if (::stat(path.c_str(), &targetStat) == 0 && S_ISDIR(targetStat.st_mode)) {
          e.entry.attributes |= kAttrDirectory;
        }
      } else {
        ++tree.shortfall.specialFiles;
        continue;
      }
      const size_t index = tree.entries.size();
      tree.entries[folder].entry.children.push_back(index);
      const bool descend = S_ISDIR(st.st_mode);
      tree.entries.push_back(std::move(e));
      if (descend) pending.push_back(index);
    }
  }
  return tree;
}

}  // namespace vk::imaging
