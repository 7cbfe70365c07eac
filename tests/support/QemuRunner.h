// The one way the tests boot something in an emulator: QEMU with TCG (the virtual machines the
// tests run on have no usable hardware acceleration), no display, the first serial port written
// to a log file that the test polls for markers, and the monitor on a local socket for key
// presses and screen dumps. Every wait is bounded and the emulator is ended by its process id, so
// a boot that hangs costs its time-out and nothing else. Linux only.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Result.h"

namespace vk::test {

enum class QemuFirmware {
  Bios,    // SeaBIOS, QEMU's own
  Uefi64,  // OVMF for x86-64: code in flash, a fresh copy of the variable store
  Uefi32,  // OVMF for IA-32: qemu-system-i386, q35 with SMM and secure flash as it requires
};

struct QemuOptions {
  QemuFirmware firmware = QemuFirmware::Bios;
  // The machine's media and boot order, e.g. {"-drive", "file=X,format=raw,if=ide", "-boot",
  // "c"} or {"-cdrom", "X.iso", "-boot", "d"}.
  std::vector<std::string> args;
  int memoryMiB = 256;
};

class QemuRunner {
 public:
  QemuRunner() = default;
  ~QemuRunner();
  QemuRunner(const QemuRunner&) = delete;
  QemuRunner& operator=(const QemuRunner&) = delete;

  // Whether the emulator and the firmware files for `firmware` are installed; the error text
  // names what is missing and the Debian package that brings it.
  static Status Available(QemuFirmware firmware);

  // Starts the emulator in a temporary folder of its own (serial log, monitor socket, variable
  // store). Fails when one is already running, when something is missing (see Available) or when
  // the process cannot be started.
  Status Start(const QemuOptions& options);

  // Polls the serial log every 100 ms until it contains `marker`. False when the time-out passes
  // first or the emulator ends without having printed it.
  bool WaitFor(const std::string& marker, std::chrono::milliseconds timeout);

  // Presses and releases each key in turn through the monitor ("sendkey NAME"; QEMU's key names:
  // "f2", "ret", "down", "a", "ctrl-alt-delete").
  Status SendKeys(const std::vector<std::string>& qemuKeyNames);

  // Writes the screen as a PPM file through the monitor and waits (bounded) until it is there.
  Status Screendump(const std::string& ppmPath);

  // Everything the guest has written to its first serial port so far.
  std::string SerialLog() const;

  // Whether the emulator still runs; reaps it when it has ended.
  bool Running();

  // Ends the emulator (SIGKILL to its process id) and waits for it. Harmless when none runs.
  void Stop();

  // The emulator's own standard output and error, for a test's failure message.
  std::string EmulatorOutput() const;

 private:
  Status MonitorCommand(const std::string& command);

  pid_t pid_ = -1;
  std::optional<platform::TempFolder> folder_;
  std::string serialLog_;
  std::string monitorSocket_;
  std::string outputLog_;
};

}  // namespace vk::test
