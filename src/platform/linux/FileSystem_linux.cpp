/*
 * Carries out file and folder operations through POSIX calls and std::filesystem, and turns their
 * failures into Status or Result values with a mapped error code and a text. Failures of direct
 * system calls go through errno, so the error must be built or errno saved before a cleanup call
 * can change it; std::filesystem reports through an error_code instead. Existence checks answer
 * false, and path lookups an empty string, where they fail. No state is kept between calls, but
 * some functions rest on others: LinkOrCopyFile falls back on CopyOneFile, and the tree functions
 * check with PathExists first.
 */
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "../FileSystem.h"
#include "../Process.h"
#include "../Strings.h"
#include "PosixError.h"

namespace vk::platform {

namespace fs = std::filesystem;

char PathDelim() { return '/'; }
bool IsPathDelim(char c) { return c == '/'; }

// stat follows symbolic links, so a link counts as its target and a dangling link does not exist
// here. Devices and sockets count as files, since only folders are excluded.
bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat looks at the link itself, so a dangling link exists here; that lets DeleteTreeAt remove
// one.
bool PathExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

Status CreateDirs(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  // An error does not matter if the folder is there in the end, for instance because another
  // process made it meanwhile.
  if (ec && !DirExists(path)) return MakeError(MapErrno(ec.value()), path + ": " + ec.message());
  if (!DirExists(path)) return MakeError(kErrAccessDenied, path + ": not a folder");
  return Status::Ok();
}

// Fails when the name exists already, which TempFolder::Create relies on to get a folder of its
// own. The parent must exist; mode 0700 admits the owner only.
Status CreateNewDir(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0) return ErrnoError("cannot create " + path);
  return Status::Ok();
}

Status RemoveFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return ErrnoError("cannot delete " + path);
  return Status::Ok();
}

Status RemoveEmptyDir(const std::string& path) {
  if (::rmdir(path.c_str()) != 0) return ErrnoError("cannot remove " + path);
  return Status::Ok();
}

Status RenamePath(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return ErrnoError("cannot rename " + from);
  return Status::Ok();
}

// Both paths must lie on the same file system: across two, rename fails with EXDEV and nothing is
// copied instead.
Status RenameReplacing(const std::string& from, const std::string& to) {
  // rename() replaces an existing target atomically.
  if (::rename(from.c_str(), to.c_str()) != 0) return ErrnoError("cannot rename " + from + " to " + to);
  return Status::Ok();
}

// Without `overwrite`, an existing target is an error. The target's times are set last, because
// writing the bytes would change them again.
Status CopyOneFile(const std::string& from, const std::string& to, bool overwrite) {
  std::error_code ec;
  auto opt = overwrite ? fs::copy_options::overwrite_existing : fs::copy_options::none;
  if (!fs::copy_file(from, to, opt, ec) || ec)
    return MakeError(ec ? MapErrno(ec.value()) : kErrAccessDenied,
                     "cannot copy " + from + " to " + to + (ec ? ": " + ec.message() : ""));
  // The copy keeps the source's modification time, as the Windows copy does: callers compare
  // copies with their originals by size and time.
  struct stat st {};
  if (::stat(from.c_str(), &st) != 0) return ErrnoError("cannot read the time of " + from);
  // utimensat expects the access time first and the modification time second.
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (::utimensat(AT_FDCWD, to.c_str(), times, 0) != 0)
    return ErrnoError("cannot set the time of " + to);
  return Status::Ok();
}

Status LinkOrCopyFile(const std::string& from, const std::string& to) {
  // link() refuses an existing target, so the old one goes first; ENOENT only means there was
  // none. After a successful link both names share one file, and a later write in place through
  // one shows through the other.
  if (::unlink(to.c_str()) != 0 && errno != ENOENT) return ErrnoError("cannot replace " + to);
  if (::link(from.c_str(), to.c_str()) == 0) return Status::Ok();
  // Another volume (EXDEV), a file system without links (EPERM on FAT), too many links: the
  // bytes are copied instead.
  return CopyOneFile(from, to, true);
}

Result<uint64_t> FileSize(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return ErrnoError(path);
  return static_cast<uint64_t>(st.st_size);
}

Result<std::chrono::system_clock::time_point> FileWriteTime(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return ErrnoError(path);
  auto d = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(d));
}

Status SetFileWriteTime(const std::string& path, std::chrono::system_clock::time_point time) {
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
  struct timespec when {};
  // Floor division, so that times before 1970 keep a nanosecond part in 0..999999999.
  when.tv_sec = static_cast<time_t>(ns / 1000000000 - (ns % 1000000000 < 0 ? 1 : 0));
  when.tv_nsec = static_cast<long>(ns - static_cast<int64_t>(when.tv_sec) * 1000000000);
  const struct timespec times[2] = {when, when};
  // For a symbolic link this sets the time of the link itself, not of its target.
  if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
    return ErrnoError("cannot set the time of " + path);
  return Status::Ok();
}

Result<std::string> ReadFileBytes(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ErrnoError("cannot open " + path);
  std::string data;
  char buf[65536];
  // Reads until the end of the data and does not ask for the size first: files in sysfs and proc,
  // which are read through here too, do not report their true length.
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The error is built before close, which could overwrite errno.
      Error e = ErrnoError("cannot read " + path);
      ::close(fd);
      return e;
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return data;
}

Status WriteFileBytes(const std::string& path, const std::string& bytes) {
  // An existing file is emptied and rewritten in place, so it keeps its mode and its other hard
  // links; 0644, less the umask, applies to a new file only.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return ErrnoError("cannot write " + path);
  size_t done = 0;
  // write may take fewer bytes than offered, so `done` moves on by what was taken; a call
  // interrupted by a signal is repeated.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Error e = ErrnoError("cannot write " + path);
      ::close(fd);
      return e;
    }
    done += static_cast<size_t>(n);
  }
  // Some file systems, NFS among them, report a failed write only at close, so its result counts.
  if (::close(fd) != 0) return ErrnoError("cannot write " + path);
  return Status::Ok();
}

Status ClearAttributes(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return ErrnoError(path);
  if (::chmod(path.c_str(), st.st_mode | S_IWUSR) != 0) return ErrnoError(path);
  return Status::Ok();
}

Status SetSystemHiddenReadOnly(const std::string& path) {
  // Linux has no hidden or system attributes on its own file systems; read-only is what remains.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return ErrnoError(path);
  // Clears the write bit of owner, group and others: 0644 becomes 0444. ClearAttributes gives back
  // the owner's bit only, making it 0644 again just for the owner's part.
  if (::chmod(path.c_str(), st.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) != 0)
    return ErrnoError(path);
  return Status::Ok();
}

Status SetWindowsAttributes(const std::string& path, uint32_t attributes) {
  // Other bits are dropped without an error: 0x31 is passed on as 0x21.
  const uint32_t bits = attributes & (0x01 | 0x02 | 0x04 | 0x20);
  // ntfs-3g keeps the attributes of each file as a value of its own, big-endian.
  const unsigned char value[4] = {static_cast<unsigned char>(bits >> 24),
                                  static_cast<unsigned char>(bits >> 16),
                                  static_cast<unsigned char>(bits >> 8),
                                  static_cast<unsigned char>(bits)};
  // Any failure here, not just a missing attribute, leads on to the FAT call below.
  if (::setxattr(path.c_str(), "system.ntfs_attrib_be", value, sizeof value, 0) == 0)
    return Status::Ok();
  // The kernel's FAT driver takes them through its attribute call, on files and folders alike.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ErrnoError("cannot open " + path);
  uint32_t fatBits = bits;
  const int set = ::ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &fatBits);
  // Saved because close may change errno before the error text is built.
  const int failure = errno;
  ::close(fd);
  if (set == 0) return Status::Ok();
  return ErrnoError("the file system of " + path + " keeps no Windows attributes", failure);
}

// Entries come in the order the file system gives them, unsorted, without "." and "..".
Result<std::vector<DirEntry>> ListDir(const std::string& folder) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) return ErrnoError("cannot list " + folder);
  std::vector<DirEntry> entries;
  std::string base = folder;
  if (!base.empty() && base.back() != '/') base += '/';
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    DirEntry entry;
    entry.name = name;
    struct stat st {};
    // Follows links, so a link to a folder is listed as a folder. An entry that cannot be
    // examined, such as a dangling link, stays in the list with DirEntry's default values.
    if (::stat((base + name).c_str(), &st) == 0) {
      entry.isDir = S_ISDIR(st.st_mode);
      entry.size = entry.isDir ? 0 : static_cast<uint64_t>(st.st_size);
    }
    entries.push_back(std::move(entry));
  }
  ::closedir(d);
  return entries;
}

Status CopyTreeTo(const std::string& source, const std::string& target) {
  std::error_code ec;
  std::string src = source;
  while (src.size() > 1 && src.back() == '/') src.pop_back();
  if (!PathExists(src)) return MakeError(kErrFileNotFound, "nothing to copy at " + source);
  // As the shell's copy does: a folder copied onto an existing folder goes inside it.
  fs::path to = fs::path(target);
  // The trailing slashes had to go first, since filename() of "/a/docs/" is empty. With "/b"
  // existing, copying "/a/docs/" to "/b" fills "/b/docs".
  if (DirExists(target) && DirExists(src)) to /= fs::path(src).filename();
  fs::copy(src, to,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing |
               fs::copy_options::copy_symlinks,
           ec);
  if (ec) return MakeError(MapErrno(ec.value()), "cannot copy " + source + ": " + ec.message());
  return Status::Ok();
}

Status DeleteTreeAt(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  // remove_all treats a missing path as success, so this check is what reports it. Without the
  // trailing slash, a link to a folder is seen and removed as a link, and its target stays.
  if (!PathExists(p)) return MakeError(kErrFileNotFound, "nothing to delete at " + path);
  std::error_code ec;
  fs::remove_all(p, ec);
  if (ec) return MakeError(MapErrno(ec.value()), "cannot delete " + path + ": " + ec.message());
  return Status::Ok();
}

std::string TempDirectory() {
  std::string t = GetEnv("TMPDIR");
  // An unset TMPDIR or one that names no folder gives way to /tmp; the result ends with a slash,
  // so callers can append a name directly.
  if (t.empty() || !DirExists(t)) t = "/tmp";
  if (t.back() != '/') t += '/';
  return t;
}

Result<std::string> CreateUniqueFile(const std::string& folder, const std::string& prefix) {
  std::string base = folder;
  if (!base.empty() && base.back() != '/') base += '/';
  std::string pattern = base + prefix + "XXXXXX";
  // mkstemp writes the chosen characters over the six X, so it needs a writable buffer with a
  // closing null. The file exists, empty, when the name is returned, and removing it is up to the
  // caller.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  int fd = ::mkstemp(buf.data());
  if (fd < 0) return ErrnoError("cannot create a file in " + folder);
  ::close(fd);
  return std::string(buf.data());
}

std::string CurrentDirectory() {
  std::error_code ec;
  auto p = fs::current_path(ec);
  return ec ? std::string() : p.string();
}

std::string WindowsDirectory() { return {}; }
std::string SystemDirectory() { return {}; }

std::string SpecialFolderPath(int csidl) {
  std::string home = GetEnv("HOME");
  // The environment variable wins; the fallback below the home folder needs HOME, and without
  // either the result is empty.
  auto xdg = [&](const char* var, const char* fallback) {
    std::string v = GetEnv(var);
    if (v.empty() && !home.empty()) v = home + fallback;
    return v;
  };
  std::string p;
  switch (csidl) {
    case kCsidlDesktop:
    case kCsidlDesktopDirectory:
      p = home.empty() ? "" : home + "/Desktop";
      break;
    case kCsidlPersonal:
    case kCsidlProfile:
      p = home;
      break;
    case kCsidlAppData:
      p = xdg("XDG_CONFIG_HOME", "/.config");
      break;
    case kCsidlLocalAppData:
      p = xdg("XDG_DATA_HOME", "/.local/share");
      break;
    case kCsidlCommonAppData:
      p = "/var/lib";
      break;
    default:
      return {};  // start menus, Windows and program folders do not exist here
  }
  // A folder that does not exist is reported as empty and is not created.
  return DirExists(p) ? p : std::string();
}

// realpath needs every component of the path to exist. On failure errno keeps the reason, which
// FromLink puts into its error.
std::string ResolvedPath(const std::string& path) {
  char buffer[PATH_MAX];
  return ::realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

}  // namespace vk::platform
