// Processes on Linux: command lines are split with the Windows rules and started without a shell
// in a process group of their own, so that a time-out or a cancel can end the program with
// everything it started.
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
#include "../internal/ProcessRun.h"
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
      // The child has no other way to tell its error; without it the parent sees exit code 127.
      (void)!::write(status->write.get(), &e, sizeof e);
      ::_exit(127);
    }
    ::execvp(av.argv[0], av.argv.data());
    int e = errno;
    // The child has no other way to tell its error; without it the parent sees exit code 127.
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

// The owner of a started child and its process group: unless the child has been reaped, the
// destructor ends the whole group and reaps the child, so that no return path of a run leaves a
// program running that nobody waits for.
class ChildGroup {
 public:
  explicit ChildGroup(pid_t pid) : pid_(pid) {}
  ~ChildGroup() { KillAndReap(); }
  ChildGroup(const ChildGroup&) = delete;
  ChildGroup& operator=(const ChildGroup&) = delete;

  // Reaps the child when it has ended; true with its wait status then. Never waits.
  bool Ended(int& waitStatus) {
    if (pid_ < 0) return true;
    pid_t r;
    do {
      r = ::waitpid(pid_, &waitStatus, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return false;
    // An error means there is no child left to wait for; it counts as ended without a status.
    if (r < 0) waitStatus = 0;
    pid_ = -1;
    return true;
  }

  // Ends everything in the child's process group (the child setpgid'ed itself to its own id, and
  // its descendants inherit the group) and waits until the child is gone. The group's other
  // members are re-parented and reaped by the system.
  void KillAndReap() {
    if (pid_ < 0) return;
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

 private:
  pid_t pid_;
};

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
      // The child has no other way to tell its error; without it the parent sees exit code 127.
      (void)!::write(status->write.get(), &e, sizeof e);
      ::_exit(127);
    }
    ::execvp(av.argv[0], av.argv.data());
    int e = errno;
    // The child has no other way to tell its error; without it the parent sees exit code 127.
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

// Hands the input to the child and ends it. The input fits the socket's buffer (kMaxChildInput),
// so this never waits for the child; a child that has already ended simply does not get it.
void SendInput(InputChannel& channel, const std::string& input) {
  size_t done = 0;
  while (done < input.size()) {
    ssize_t n = ::send(channel.ourEnd.get(), input.data() + done, input.size() - done,
                       MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  channel.ourEnd.reset();
}

// Reads what the pipe holds now into the collector; false once the pipe has reached its end (no
// writer is left).
bool Drain(int fd, internal::OutputCollector& collector) {
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      collector.Add(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    return true;  // EAGAIN: nothing more for now
  }
}

}  // namespace

CapturedRun RunCapturedProgram(const std::string& commandLine, const CaptureOptions& options) {
  CapturedRun run;
  if (Status fits = internal::CheckInput(options); !fits) {
    run.status = fits;
    return run;
  }
  auto pipe = MakePipe();
  if (!pipe) {
    run.status = pipe.error();
    return run;
  }
  InputChannel channel;
  if (options.input) {
    auto made = MakeInputChannel();
    if (!made) {
      run.status = made.error();
      return run;
    }
    channel = std::move(made).value();
  }
  const uint64_t deadline = internal::DeadlineOf(options);
  auto pid = Launch(commandLine, options.workDir, Stdio::CaptureToPipe, pipe->write.get(),
                    options.input ? channel.childEnd.get() : -1);
  // From here on only the child (and what it starts) holds the writing end: the pipe reaches its
  // end when they are all gone.
  pipe->write.reset();
  channel.childEnd.reset();
  if (!pid) {
    run.status = pid.error();
    return run;
  }
  ChildGroup child(*pid);
  if (options.input) SendInput(channel, *options.input);
  ::fcntl(pipe->read.get(), F_SETFL, ::fcntl(pipe->read.get(), F_GETFL) | O_NONBLOCK);

  internal::OutputCollector collector(options.maxBytes, options.onLine);
  internal::RunStop stop = internal::RunStop::None;
  bool pipeOpen = true;
  int ws = 0;
  for (;;) {
    // The pause bounds how late a time-out or a cancel is seen; the pipe wakes it up earlier.
    if (pipeOpen) {
      pollfd p{pipe->read.get(), POLLIN, 0};
      ::poll(&p, 1, 10);
      pipeOpen = Drain(pipe->read.get(), collector);
    } else {
      SleepMs(5);
    }
    if (child.Ended(ws)) break;
    stop = internal::StopRequested(options, deadline);
    if (stop != internal::RunStop::None) {
      child.KillAndReap();
      break;
    }
  }
  // The child has ended or was ended; take what is in the pipe, but never wait for a descendant
  // that kept the writing end.
  if (pipeOpen) Drain(pipe->read.get(), collector);
  collector.Finish();
  run.output = collector.Take();
  if (stop != internal::RunStop::None) {
    run.status = internal::StoppedError(stop, commandLine, options.timeoutMs);
    return run;
  }
  run.output.exitCode = ExitCodeOf(ws);
  return run;
}

namespace internal {

Status StartUnwaited(const std::string& commandLine, int /*show*/, const std::string& workDir) {
  auto pid = Launch(commandLine, workDir, Stdio::Inherit, -1);
  if (!pid) return pid.error();
  // Reaped in the background so that it does not stay a zombie.
  std::thread([p = *pid] { ::waitpid(p, nullptr, 0); }).detach();
  return Status::Ok();
}

}  // namespace internal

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
