/*
 * Boots QEMU as a child process and follows it through log files and a Unix socket in a temporary
 * folder. Start checks the firmware, builds the arguments and forks; WaitFor then reads the serial
 * log, while SendKeys and Screendump go through MonitorCommand, which opens a new connection per
 * command. The shared state is pid_, positive while a child is still to be reaped and -1
 * otherwise. Running, WaitFor and Stop reap the child and reset it, and the logs stay readable
 * until the next Start.
 */
#include "support/QemuRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace vk::test {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

struct FirmwareFiles {
  std::string emulator;
  // Order matters: Start uses entry 0 as the firmware code and entry 1 as the variable store
  // template. Empty for Bios.
  std::vector<std::string> files;  // files that must exist
  const char* package;             // the Debian package that brings them
};

// The OVMF builds Debian ships: x86-64 code with its variable template, and the IA-32 build,
// which exists only with secure boot and therefore needs SMM on q35.
constexpr const char* kOvmf64Code = "/usr/share/OVMF/OVMF_CODE_4M.fd";
constexpr const char* kOvmf64Vars = "/usr/share/OVMF/OVMF_VARS_4M.fd";
constexpr const char* kOvmf32Code = "/usr/share/OVMF/OVMF32_CODE_4M.secboot.fd";
constexpr const char* kOvmf32Vars = "/usr/share/OVMF/OVMF32_VARS_4M.fd";

FirmwareFiles FilesFor(QemuFirmware firmware) {
  switch (firmware) {
    case QemuFirmware::Uefi64:
      return {"qemu-system-x86_64", {kOvmf64Code, kOvmf64Vars}, "ovmf"};
    case QemuFirmware::Uefi32:
      return {"qemu-system-i386", {kOvmf32Code, kOvmf32Vars}, "ovmf-ia32"};
    case QemuFirmware::Bios:
      break;
  }
  return {"qemu-system-x86_64", {}, "qemu-system-x86"};
}

// The full path of a program on the search path, or empty.
std::string FindOnPath(const std::string& name) {
  const char* path = getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// A file that cannot be opened reads as an empty string, so callers cannot tell it from an empty
// file.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool CopyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  // Inserting no characters sets the fail bit on the output stream, so an empty or unreadable
  // source makes the copy fail.
  out << in.rdbuf();
  return in.good() || in.eof() ? static_cast<bool>(out) : false;
}

}  // namespace

// Runs before the members are destroyed, so the emulator is gone before its temporary folder
// object is.
QemuRunner::~QemuRunner() { Stop(); }

Status QemuRunner::Available(QemuFirmware firmware) {
  FirmwareFiles need = FilesFor(firmware);
  if (FindOnPath(need.emulator).empty())
    return MakeError(kErrFileNotFound,
                     need.emulator + " is not installed (Debian package qemu-system-x86)");
  for (const std::string& file : need.files)
    if (access(file.c_str(), R_OK) != 0)
      return MakeError(kErrFileNotFound,
                       file + " is missing (Debian package " + need.package + ")");
  return Status::Ok();
}

Status QemuRunner::Start(const QemuOptions& options) {
  // A child that has ended but was not reaped still counts as running here; Running, WaitFor or
  // Stop must clear pid_ before another Start.
  if (pid_ > 0) return MakeError(kErrInvalidFunction, "the emulator is already running");
  if (Status available = Available(options.firmware); !available) return available;

  auto folder = platform::TempFolder::Create("vkqemu");
  if (!folder) return folder.error();
  folder_.emplace(std::move(folder).value());
  serialLog_ = *folder_ / "serial.log";
  monitorSocket_ = *folder_ / "monitor.sock";
  outputLog_ = *folder_ / "qemu.out";

  FirmwareFiles need = FilesFor(options.firmware);
  // With -no-reboot a guest reset ends the emulator instead of booting again, and wait=off lets
  // the guest boot before anyone connects to the monitor.
  std::vector<std::string> argv = {need.emulator,  "-display", "none", "-no-reboot",
                                   "-m",           std::to_string(options.memoryMiB),
                                   "-serial",      "file:" + serialLog_,
                                   "-monitor",     "unix:" + monitorSocket_ + ",server=on,wait=off"};
  if (options.firmware != QemuFirmware::Bios) {
    // The variable store is written by the firmware; each run gets its own copy.
    std::string vars = *folder_ / "vars.fd";
    if (!CopyFile(need.files[1], vars))
      return MakeError("cannot copy the firmware variable store " + need.files[1]);
    if (options.firmware == QemuFirmware::Uefi32)
      argv.insert(argv.end(), {"-machine", "q35,smm=on", "-global",
                               "driver=cfi.pflash01,property=secure,value=on"});
    // The first pflash drive is the code and the second the variable store, so the two must keep
    // this order.
    argv.insert(argv.end(),
                {"-drive", "if=pflash,format=raw,readonly=on,file=" + need.files[0], "-drive",
                 "if=pflash,format=raw,file=" + vars});
  }
  argv.insert(argv.end(), options.args.begin(), options.args.end());

  // The serial log exists from the start, so that a poll never confuses "not yet" with "gone".
  std::ofstream(serialLog_, std::ios::binary).flush();

  std::vector<char*> raw;
  // These pointers refer to the strings in argv, which must stay unchanged until execv; the null
  // pointer ends the list.
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  // Resolved before the fork, because a child forked from a program with several threads should
  // not allocate memory before execv.
  std::string program = FindOnPath(need.emulator);

  pid_t child = fork();
  if (child < 0) return MakeError(std::string("cannot start the emulator: ") + strerror(errno));
  if (child == 0) {
    int out = open(outputLog_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    if (in >= 0) dup2(in, 0);
    execv(program.c_str(), raw.data());
    // Reached only when execv fails. Start has still returned Ok in the parent, which notices
    // through WaitFor or Running that the child ended. _exit skips the exit handlers and stream
    // buffers inherited from the test program.
    _exit(127);
  }
  pid_ = child;
  return Status::Ok();
}

bool QemuRunner::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  // Zero means the child has not changed state. Any other answer ends the tracking of this
  // process.
  if (waitpid(pid_, &status, WNOHANG) == 0) return true;
  pid_ = -1;  // reaped: the id may be reused and must never be signalled again
  return false;
}

bool QemuRunner::WaitFor(const std::string& marker, milliseconds timeout) {
  auto deadline = steady_clock::now() + timeout;
  for (;;) {
    // The log is searched before the process and the clock are checked, so a marker already
    // printed is found after the emulator has ended, or with a zero timeout.
    if (SerialLog().find(marker) != std::string::npos) return true;
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      // What it printed before it ended still counts.
      return SerialLog().find(marker) != std::string::npos;
    }
    if (steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(100));
  }
}

Status QemuRunner::MonitorCommand(const std::string& command) {
  if (pid_ <= 0) return MakeError(kErrInvalidFunction, "the emulator is not running");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path needs room for its terminating null: with the 108 bytes of sun_path on Linux, 107
  // characters fit and 108 are refused.
  if (monitorSocket_.size() >= sizeof(address.sun_path))
    return MakeError("the monitor socket path is too long: " + monitorSocket_);
  std::memcpy(address.sun_path, monitorSocket_.c_str(), monitorSocket_.size() + 1);

  // The socket appears a moment after the start; try for up to five seconds.
  int fd = -1;
  auto deadline = steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return MakeError(std::string("socket: ") + strerror(errno));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) break;
    // Each attempt uses a new socket, and the failed one is closed here so that retries do not
    // pile up descriptors.
    close(fd);
    fd = -1;
    if (steady_clock::now() >= deadline)
      return MakeError("cannot reach the emulator's monitor at " + monitorSocket_);
    std::this_thread::sleep_for(milliseconds(50));
  }
  std::string line = command + "\n";
  bool sent = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  // The monitor echoes the command and prints its prompt again once the command ran; reading
  // until the second prompt (bounded) keeps commands in order.
  std::string reply;
  auto readDeadline = steady_clock::now() + std::chrono::seconds(5);
  // Non-blocking, so that a silent monitor cannot hold read beyond the deadline; without data the
  // loop sleeps 20 ms and tries again.
  fcntl(fd, F_SETFL, O_NONBLOCK);
  size_t prompts = 0;
  while (sent && steady_clock::now() < readDeadline && prompts < 2) {
    char buffer[512];
    ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n > 0) {
      reply.append(buffer, static_cast<size_t>(n));
      // Counted afresh over the whole reply, since one prompt may arrive in two reads, such as
      // "(qe" and then "mu)".
      prompts = 0;
      for (size_t at = reply.find("(qemu)"); at != std::string::npos;
           at = reply.find("(qemu)", at + 1))
        ++prompts;
    } else if (n == 0) {
      // The other end closed the connection, so no further prompt can come.
      break;
    } else {
      std::this_thread::sleep_for(milliseconds(20));
    }
  }
  close(fd);
  if (!sent) return MakeError("cannot send to the emulator's monitor: " + command);
  // Ok means that the command was sent in full. The reply's text is not examined, and a missing
  // second prompt is no error either, so callers check the effect themselves.
  return Status::Ok();
}

Status QemuRunner::SendKeys(const std::vector<std::string>& qemuKeyNames) {
  for (const std::string& key : qemuKeyNames) {
    if (Status s = MonitorCommand("sendkey " + key); !s) return s;
    // Spaces out the key presses; the first failing key ends the sequence and the rest are not
    // sent.
    std::this_thread::sleep_for(milliseconds(100));
  }
  return Status::Ok();
}

Status QemuRunner::Screendump(const std::string& ppmPath) {
  // An older dump of the same name would satisfy the check below at once, so it is removed first.
  unlink(ppmPath.c_str());
  if (Status s = MonitorCommand("screendump " + ppmPath); !s) return s;
  auto deadline = steady_clock::now() + std::chrono::seconds(5);
  while (steady_clock::now() < deadline) {
    if (access(ppmPath.c_str(), R_OK) == 0) return Status::Ok();
    std::this_thread::sleep_for(milliseconds(50));
  }
  return MakeError("the emulator wrote no screen dump to " + ppmPath);
}

std::string QemuRunner::SerialLog() const {
  // The path is empty until the first Start.
  return serialLog_.empty() ? std::string() : ReadWholeFile(serialLog_);
}

std::string QemuRunner::EmulatorOutput() const {
  return outputLog_.empty() ? std::string() : ReadWholeFile(outputLog_);
}

void QemuRunner::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  // A signal can interrupt the wait, which is then repeated, so that the child is reaped before
  // its id is forgotten.
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

}  // namespace vk::test
