// TQemuClass: the simulated boot of a disk in the emulator QEMU (docs/boot-adapters.md). It finds
// or unpacks the emulator, builds its command line (the disk in snapshot mode, so that nothing
// the guest does reaches the disk), runs it, keeps its window's title and ends it when the task
// is cancelled.
//
// Windows: the emulator "myqemu.exe" and its firmware files come from the component archive
// "Qemu.7z" of BinDir, unpacked with the component password into TempDir\Qemu on first use.
// Linux: the system's qemu-system-x86_64 (qemu-system-i386 for 32-bit UEFI) with Debian's SeaBIOS
// and OVMF; the folder TempDir/Qemu holds the copy of the firmware's variable store.
//
// Used from the task thread of the simulated boot, one boot at a time. The emulator's folder
// lives until the adapter is destroyed.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "app/uAppTexts.h"
#include "platform/Result.h"

namespace vk {

class TAppConfig;
class TSevenZipClass;

// The firmware choices of the USB page's menu, by index.
enum TQemuFirmware : uint8_t { qfBios = 0, qfUefi64 = 1, qfUefi32 = 2 };

// The title the emulator's window gets: the maker's name before the fixed text.
inline constexpr const char* kQemuTitleFormat = "%s - 模拟测试（按住 Ctrl + Alt 释放鼠标）";
inline constexpr const char* kQemuMakerName = texts::kMakerName;

class TQemuClass {
 public:
  // The configuration and the archive adapter must outlive this object.
  TQemuClass(const TAppConfig& config, TSevenZipClass& sevenZip);
  // Deletes the emulator's folder (and with it the unpacked emulator).
  ~TQemuClass();
  TQemuClass(const TQemuClass&) = delete;
  TQemuClass& operator=(const TQemuClass&) = delete;

  std::string ArchivePath;   // "Qemu.7z" in BinDir (used by the Windows build)
  std::string EmulatorDir;   // TempDir + "Qemu" + delimiter
  std::string EmulatorPath;  // Windows: EmulatorDir + "myqemu.exe"; Linux: found by EnsureEmulator
  // Further arguments put at the end of the command line, each quoted as it needs. The program
  // itself gives none; a front end or a test uses them to route the guest's serial port or to
  // ask for a display (docs/boot-adapters.md).
  std::vector<std::string> ExtraArguments;

  // The memory the guest gets, in MiB: 80 % of the available physical memory when that is at
  // most 768 MiB, else 768.
  static int MemoryMiB(uint64_t availableBytes);
  // The window title (kQemuTitleFormat with kQemuMakerName).
  static std::string WindowTitle();

  // Success when the emulator is ready. Windows: when "myqemu.exe" exists, or after "Qemu.7z" has
  // verified (fails with "File verify error" otherwise) and been unpacked into EmulatorDir with the
  // component password (fails with "File extract error" when the emulator is not there
  // afterwards). Linux: when qemu-system-x86_64 is found on the search path (the error names the
  // Debian package).
  Status EnsureEmulator();

  // The command line of a boot of disk N with the firmware choice (TQemuFirmware). Windows: the
  // documented text exactly (docs/boot-adapters.md). Linux: the disk's image file or block
  // device as a raw IDE disk, the firmware's files from Debian's packages (an error naming the
  // package when one is missing); for UEFI a fresh copy of the variable store in EmulatorDir.
  Result<std::string> CommandLine(int disk, uint8_t firmware);

  // EnsureEmulator, then runs the emulator on disk N and waits until it ends or `cancel` (may be
  // null) becomes non-zero, which terminates it. Every 10 ms the emulator's window gets its
  // title (Windows). Fails with the reason when the emulator could not be prepared or started;
  // success when it ran, however it ended.
  Status BootDisk(int disk, uint8_t firmware, const std::atomic<uint8_t>* cancel);

 private:
  // The platform's part of the 10 ms turn: find the emulator's window when none is known (or the
  // known one is gone) and give it the title. Linux: nothing (the title is a command-line option).
  void KeepWindowTitle(uint32_t processId, void*& knownWindow);

  const TAppConfig& config_;
  TSevenZipClass& sevenZip_;
};

}  // namespace vk
