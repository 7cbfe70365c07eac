// Processes on Linux: command lines are split with the Windows rules and started without a shell
// in a process group of their own, so that a time-out can end the program with everything it
// started.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <cstdio>
#include <vector>

#include "../Clock.h"
#include "../FileSystem.h"
#include "../Process.h"
#include "../Strings.h"
#include "PosixError.h"

extern char** environ;

namespace vk::platform {

namespace {

// The argument vector in the form execvp wants, built before fork so that the child only calls
// async-signal-safe functions.
struct ArgVector {
  std::vector<std::string> args;
  std::vector<char*> argv;
  explicit ArgVector(std::vector<std::string> a) : args(std::move(a)) {
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
  }
};

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Fd& operator=(Fd&& o) noexcept {
    reset();
    fd_ = o.fd_;
    o.fd_ = -1;
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

struct Pipe {
  Fd read, write;
};

Result<Pipe> MakePipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return ErrnoError("cannot create a pipe");
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

enum class Stdio { Inherit, CaptureToPipe };

// Forks and execs. The child reports an exec failure through a close-on-exec pipe, so the parent
// can tell "could not start" from "started and failed".
// With CaptureToPipe the child's input is `inputFd`, or /dev/null when that is -1.
Result<pid_t> Launch(const std::string& commandLine, const std::string& workDir, Stdio stdio,
                     int outputFd, int inputFd = -1) {
  ArgVector av(SplitCommandLine(commandLine));
  if (av.args.empty()) return MakeError(kErrInvalidParameter, "empty command line");
  auto status = MakePipe();
  if (!status) return status.error();
  const char* dir = workDir.empty() ? nullptr : workDir.c_str();

  pid_t pid = ::fork();
  if (pid < 0) return ErrnoError("cannot start " + av.args[0]);
  if (pid == 0) {
    ::setpgid(0, 0);
    if (stdio == Stdio::CaptureToPipe) {
      int input = inputFd >= 0 ? inputFd : ::open("/dev/null", O_RDONLY);
      if (input >= 0) ::dup2(input, 0);
      ::dup2(outputFd, 1);
      ::dup2(outputFd, 2);
    }
    if (dir && ::chdir(dir) != 0) {
      int e = errno;
      (void)!::write(status->write.get(), &e, sizeof e);
      ::_exit(127);
    }
    ::execvp(av.argv[0], av.argv.data());
    int e = errno;
    (void)!::write(status->write.get(), &e, sizeof e);
    ::_exit(127);
  }
  // Also set the group from this side, so that a kill right after fork reaches the child.
  ::setpgid(pid, pid);
  status->write.reset();
  int childErrno = 0;
  ssize_t n;
  do {
    n = ::read(status->read.get(), &childErrno, sizeof childErrno);
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof childErrno)) {
    ::waitpid(pid, nullptr, 0);
    return ErrnoError("cannot start " + av.args[0], childErrno);
  }
  return pid;
}

uint32_t ExitCodeOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return static_cast<uint32_t>(WEXITSTATUS(waitStatus));
  if (WIFSIGNALED(waitStatus)) return 128u + static_cast<uint32_t>(WTERMSIG(waitStatus));
  return 255;
}

// Waits for the child, at most timeoutMs (kInfinite: no limit). Returns true with the status
// when it ended.
bool WaitChild(pid_t pid, uint32_t timeoutMs, int& waitStatus) {
  const uint64_t start = TickCount();
  uint32_t pause = 1;
  for (;;) {
    pid_t r = ::waitpid(pid, &waitStatus, WNOHANG);
    if (r == pid) return true;
    if (r < 0 && errno != EINTR) {
      waitStatus = 0;
      return true;
    }
    if (timeoutMs != kInfinite && TickCount() - start >= timeoutMs) return false;
    SleepMs(pause);
    if (pause < 10) pause *= 2;
  }
}

void KillGroup(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

std::string FindOnPath(const std::string& name) {
  std::string path = GetEnv("PATH");
  for (const std::string& dir : Split(path.empty() ? "/usr/bin:/bin" : path, ':')) {
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// Starts a program that outlives this call without leaving a zombie: an intermediate child forks
// the real one and ends at once.
Status LaunchDetached(const std::vector<std::string>& args, const std::string& workDir) {
  if (args.empty()) return MakeError(kErrInvalidParameter, "empty command line");
  ArgVector av(args);
  auto status = MakePipe();
  if (!status) return status.error();
  const char* dir = workDir.empty() ? nullptr : workDir.c_str();
  pid_t middle = ::fork();
  if (middle < 0) return ErrnoError("cannot start " + args[0]);
  if (middle == 0) {
    ::setsid();
    pid_t child = ::fork();
    if (child != 0) ::_exit(child < 0 ? 127 : 0);
    if (dir && ::chdir(dir) != 0) {
      int e = errno;
      (void)!::write(status->write.get(), &e, sizeof e);
      ::_exit(127);
    }
    ::execvp(av.argv[0], av.argv.data());
    int e = errno;
    (void)!::write(status->write.get(), &e, sizeof e);
    ::_exit(127);
  }
  status->write.reset();
  int ws = 0;
  ::waitpid(middle, &ws, 0);
  int childErrno = 0;
  ssize_t n;
  do {
    n = ::read(status->read.get(), &childErrno, sizeof childErrno);
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof childErrno))
    return ErrnoError("cannot start " + args[0], childErrno);
  if (WIFEXITED(ws) && WEXITSTATUS(ws) != 0) return MakeError("cannot start " + args[0]);
  return Status::Ok();
}

}  // namespace

Result<uint32_t> SpawnAndWait(const std::string& commandLine, int /*show*/, uint32_t timeoutMs,
                              const std::string& workDir) {
  auto pid = Launch(commandLine, workDir, Stdio::Inherit, -1);
  if (!pid) return pid.error();
  if (timeoutMs == 0) {
    // Not waited for: reap it in the background so that it does not stay a zombie.
    std::thread([p = *pid] { ::waitpid(p, nullptr, 0); }).detach();
    return 0u;
  }
  int ws = 0;
  if (!WaitChild(*pid, timeoutMs, ws)) {
    KillGroup(*pid);
    return MakeError(kErrTimeout, "the program did not end within " + std::to_string(timeoutMs) +
                                      " ms and was terminated");
  }
  return ExitCodeOf(ws);
}

namespace {

// The input channel of a child: a socket pair rather than a pipe, because a socket can be written
// with MSG_NOSIGNAL: a child that ends without reading its input then gives EPIPE here instead of
// a SIGPIPE that would end this process.
struct InputChannel {
  Fd childEnd, ourEnd;
};

Result<InputChannel> MakeInputChannel() {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
    return ErrnoError("cannot create the input channel");
  ::shutdown(fds[0], SHUT_WR);
  ::shutdown(fds[1], SHUT_RD);
  return InputChannel{Fd(fds[0]), Fd(fds[1])};
}

Result<CapturedOutput> Capture(const std::string& commandLine, const std::string& workDir,
                               size_t maxBytes, const std::string* input) {
  auto pipe = MakePipe();
  if (!pipe) return pipe.error();
  InputChannel channel;
  if (input) {
    auto made = MakeInputChannel();
    if (!made) return made.error();
    channel = std::move(made).value();
  }
  auto pid = Launch(commandLine, workDir, Stdio::CaptureToPipe, pipe->write.get(),
                    input ? channel.childEnd.get() : -1);
  pipe->write.reset();
  channel.childEnd.reset();
  if (!pid) return pid.error();
  if (input) {
    // The input fits the socket's buffer (kMaxChildInput), so this never waits for the child; a
    // child that has already ended simply does not get it.
    size_t done = 0;
    while (done < input->size()) {
      ssize_t n = ::send(channel.ourEnd.get(), input->data() + done, input->size() - done,
                         MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    channel.ourEnd.reset();
  }
  ::fcntl(pipe->read.get(), F_SETFL, ::fcntl(pipe->read.get(), F_GETFL) | O_NONBLOCK);

  CapturedOutput out;
  char buffer[65536];
  bool eof = false;
  // Reads what the pipe holds now; false at end of file.
  auto drain = [&] {
    for (;;) {
      ssize_t n = ::read(pipe->read.get(), buffer, sizeof buffer);
      if (n > 0) {
        size_t room = maxBytes > out.bytes.size() ? maxBytes - out.bytes.size() : 0;
        size_t keep = std::min(room, static_cast<size_t>(n));
        out.bytes.append(buffer, keep);
        if (keep < static_cast<size_t>(n)) out.truncated = true;
        continue;
      }
      if (n == 0) eof = true;
      if (n < 0 && errno == EINTR) continue;
      return;
    }
  };
  int ws = 0;
  for (;;) {
    if (!eof) {
      pollfd p{pipe->read.get(), POLLIN, 0};
      ::poll(&p, 1, 10);
      drain();
    } else {
      SleepMs(5);
    }
    pid_t r = ::waitpid(*pid, &ws, WNOHANG);
    if (r == *pid || (r < 0 && errno != EINTR)) break;
  }
  // The child has ended; take what is left but never wait for a grandchild that kept the pipe.
  if (!eof) drain();
  out.exitCode = ExitCodeOf(ws);
  return out;
}

}  // namespace

Result<CapturedOutput> RunAndCapture(const std::string& commandLine, const std::string& workDir,
                                     size_t maxBytes) {
  return Capture(commandLine, workDir, maxBytes, nullptr);
}

Result<CapturedOutput> RunAndCaptureWithInput(const std::string& commandLine,
                                              const std::string& workDir, size_t maxBytes,
                                              const std::string& input) {
  if (input.size() > kMaxChildInput)
    return MakeError(kErrInvalidParameter, "the input for the program is too long");
  return Capture(commandLine, workDir, maxBytes, &input);
}

std::string ShellCommandLine(const std::string& command) {
  return "/bin/sh -c " + QuoteArgument(command);
}

Status StartDetached(const std::string& program, const std::string& parameters,
                     const std::string& workDir, int /*show*/) {
  std::vector<std::string> args{program};
  for (auto& a : SplitCommandLine(parameters)) args.push_back(a);
  return LaunchDetached(args, workDir);
}

Status ShellOpen(const std::string& path, const std::string& /*verb*/) {
  // Desktop handlers open documents and folders alike; "explore" needs nothing more.
  std::string opener = FindOnPath("xdg-open");
  if (opener.empty())
    return MakeError(kErrNotSupported, "no desktop opener (xdg-open) is installed to open " + path);
  return LaunchDetached({opener, path}, "");
}

Status ShowFileInFileManager(const std::string& file) {
  // There is no portable way to select a file in a Linux file manager; its folder is shown.
  size_t cut = file.find_last_of('/');
  std::string folder = cut == std::string::npos ? "." : file.substr(0, cut + 1);
  return ShellOpen(folder, "explore");
}

uint32_t CurrentProcessId() { return static_cast<uint32_t>(::getpid()); }

void TerminateCurrentProcess(uint32_t exitCode) {
  std::fflush(nullptr);
  std::exit(static_cast<int>(exitCode));
}

std::string ExecutablePath() {
  char buf[PATH_MAX + 1];
  ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

std::string GetEnv(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? std::string(v) : std::string();
}

bool SetEnv(const std::string& name, const std::string& value) {
  return ::setenv(name.c_str(), value.c_str(), 1) == 0;
}

}  // namespace vk::platform
