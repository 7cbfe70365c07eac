// A child program on Linux: fork and exec in a process group of its own, watched with waitpid
// without blocking, ended by a kill of its group.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/Process.h"
#include "platform/linux/PosixError.h"

namespace vk::platform {

namespace {

class LinuxChild final : public ChildProcess {
 public:
  explicit LinuxChild(pid_t pid) : pid_(pid) {}
  ~LinuxChild() override { Terminate(); }

  uint32_t Id() const override { return static_cast<uint32_t>(pid_); }

  bool Running() override {
    Reap(false);
    return !exitCode_;
  }

  std::optional<uint32_t> ExitCode() override {
    Reap(false);
    return exitCode_;
  }

  void Terminate() override {
    if (Reap(false)) return;
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    Reap(true);
  }

 private:
  // Collects the child's end when it has come (or, with `wait`, waits for it). True once ended.
  bool Reap(bool wait) {
    if (exitCode_) return true;
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(pid_, &status, wait ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return false;
    if (r < 0) {
      // Somebody else reaped it; it has ended all the same.
      exitCode_ = 255;
    } else if (WIFEXITED(status)) {
      exitCode_ = static_cast<uint32_t>(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
      exitCode_ = 128u + static_cast<uint32_t>(WTERMSIG(status));
    } else {
      return false;
    }
    return true;
  }

  pid_t pid_;
  std::optional<uint32_t> exitCode_;
};

}  // namespace

Result<std::unique_ptr<ChildProcess>> ChildProcess::Start(const std::string& commandLine,
                                                         const std::string& workDir) {
  std::vector<std::string> args = SplitCommandLine(commandLine);
  if (args.empty()) return MakeError(kErrInvalidParameter, "empty command line");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int status[2];
  if (::pipe2(status, O_CLOEXEC) != 0) return ErrnoError("cannot create a pipe");
  const char* dir = workDir.empty() ? nullptr : workDir.c_str();

  pid_t pid = ::fork();
  if (pid < 0) {
    const int e = errno;
    ::close(status[0]);
    ::close(status[1]);
    return ErrnoError("cannot start " + args[0], e);
  }
  if (pid == 0) {
    ::setpgid(0, 0);
    if (dir && ::chdir(dir) != 0) {
      int e = errno;
      // The child has no other way to tell its error; without it the parent sees exit code 127.
      (void)!::write(status[1], &e, sizeof e);
      ::_exit(127);
    }
    ::execvp(argv[0], argv.data());
    int e = errno;
    // The child has no other way to tell its error; without it the parent sees exit code 127.
    (void)!::write(status[1], &e, sizeof e);
    ::_exit(127);
  }
  ::setpgid(pid, pid);
  ::close(status[1]);
  // The exec failure, if any, arrives through the close-on-exec pipe; its end without data means
  // the program is running.
  int childErrno = 0;
  ssize_t n;
  do {
    n = ::read(status[0], &childErrno, sizeof childErrno);
  } while (n < 0 && errno == EINTR);
  ::close(status[0]);
  if (n == static_cast<ssize_t>(sizeof childErrno)) {
    ::waitpid(pid, nullptr, 0);
    return ErrnoError("cannot start " + args[0], childErrno);
  }
  return std::unique_ptr<ChildProcess>(std::make_unique<LinuxChild>(pid));
}

}  // namespace vk::platform
