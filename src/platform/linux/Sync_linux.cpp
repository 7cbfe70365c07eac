// The single-instance lock on Linux: an exclusive flock on a file named after the lock in the
// user's runtime folder. The kernel drops it when the process ends, however it ends.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "../FileSystem.h"
#include "../Process.h"
#include "../Sync.h"
#include "PosixError.h"

namespace vk::platform {

namespace {

class FlockInstanceLock final : public InstanceLock {
 public:
  FlockInstanceLock(int fd, bool existed) : fd_(fd), existed_(existed) {}
  ~FlockInstanceLock() override {
    if (fd_ >= 0) ::close(fd_);
  }
  bool alreadyExisted() const override { return existed_; }

 private:
  int fd_;
  bool existed_;
};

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
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return ErrnoError("cannot open the instance lock " + path);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Held by another process: like a named mutex that already existed. Nothing is held here.
    ::close(fd);
    return std::unique_ptr<InstanceLock>(new FlockInstanceLock(-1, true));
  }
  return std::unique_ptr<InstanceLock>(new FlockInstanceLock(fd, false));
}

}  // namespace vk::platform
