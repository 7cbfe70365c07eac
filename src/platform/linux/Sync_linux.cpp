// The single-instance lock on Linux: an exclusive flock on a file named after the lock in the
// user's runtime folder. The kernel drops it when the process ends, however it ends; a holder
// that ends normally also removes the file, so that runs leave nothing behind.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../FileSystem.h"
#include "../Process.h"
#include "../Sync.h"
#include "PosixError.h"

namespace vk::platform {

namespace {

class FlockInstanceLock final : public InstanceLock {
 public:
  FlockInstanceLock(int fd, bool existed, std::string path)
      : fd_(fd), existed_(existed), path_(std::move(path)) {}
  ~FlockInstanceLock() override {
    if (fd_ < 0) return;
    // Removed while still locked: a process that opened the file meanwhile and then gets the
    // lock sees that its file is no longer the one under the name, and starts over.
    ::unlink(path_.c_str());
    ::close(fd_);
  }
  bool alreadyExisted() const override { return existed_; }

 private:
  int fd_;
  bool existed_;
  std::string path_;
};

// True when the open file `fd` is still the file named `path`.
bool IsNamedFile(int fd, const std::string& path) {
  struct stat opened {}, named {};
  if (::fstat(fd, &opened) != 0 || ::stat(path.c_str(), &named) != 0) return false;
  return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

std::string LockFolder() {
  std::string runtime = GetEnv("XDG_RUNTIME_DIR");
  if (!runtime.empty() && DirExists(runtime)) return runtime + "/";
  return TempDirectory();
}

}  // namespace

Result<std::unique_ptr<InstanceLock>> InstanceLock::Acquire(const std::string& name) {
  std::string safe;
  for (char c : name) safe += (isalnum(static_cast<unsigned char>(c)) || c == '-') ? c : '_';
  std::string path = LockFolder() + "velkaro-" + safe + ".lock";
  // A holder removes the file as it ends; a lock won on a file that was removed meanwhile is no
  // lock at all, so the attempt is repeated on the file that now carries the name. Each repeat
  // needs another holder to have ended in between, so a few attempts always suffice in practice.
  for (int attempt = 0; attempt < 100; ++attempt) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return ErrnoError("cannot open the instance lock " + path);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      // Held by another process: like a named mutex that already existed. Nothing is held here.
      ::close(fd);
      return std::unique_ptr<InstanceLock>(new FlockInstanceLock(-1, true, path));
    }
    if (IsNamedFile(fd, path))
      return std::unique_ptr<InstanceLock>(new FlockInstanceLock(fd, false, path));
    ::close(fd);
  }
  return MakeError(kErrAccessDenied, "the instance lock " + path + " keeps changing hands");
}

}  // namespace vk::platform
