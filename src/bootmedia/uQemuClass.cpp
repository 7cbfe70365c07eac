/*
 * Runs a disk in the emulator as a child process and watches it from the calling thread. BootDisk
 * calls EnsureEmulator before CommandLine because the latter uses the path the former settles. It
 * then polls until the child ends or the cancel flag is set. EmulatorDir serves as the child's
 * working folder and is deleted with the adapter.
 */
#include "bootmedia/uQemuClass.h"

#include <cstdio>

#include "app/uAppConfig.h"
#include "platform/ChildProcess.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"

namespace vk {

TQemuClass::TQemuClass(const TAppConfig& config, TSevenZipClass& sevenZip)
    : ArchivePath(config.BinDir + "Qemu.7z"),
      EmulatorDir(config.TempDir + "Qemu" + platform::PathDelim()),
      config_(config),
      sevenZip_(sevenZip) {}

TQemuClass::~TQemuClass() {
  // Whatever is left of the emulator's files goes with the adapter.
  if (platform::DirExists(EmulatorDir))
    IgnoreFailure(platform::DeleteTreeAt(EmulatorDir),
                  "a folder that cannot be deleted now is in the work folder, which the program "
                  "clears on its next start");
}

int TQemuClass::MemoryMiB(uint64_t availableBytes) {
  constexpr uint64_t kLimit = 805306368;  // 768 MiB
  // Multiplying before dividing keeps the fraction until the end: 512 MiB available gives 409.
  // Exactly 768 MiB still takes this branch and gives 614, while one byte more gives 768.
  if (availableBytes <= kLimit) return static_cast<int>(availableBytes * 8 / 10 / 1048576);
  return 768;
}

std::string TQemuClass::WindowTitle() {
  char title[256];
  std::snprintf(title, sizeof title, kQemuTitleFormat, kQemuMakerName);
  return title;
}

Status TQemuClass::BootDisk(int disk, uint8_t firmware, const std::atomic<uint8_t>* cancel) {
  if (Status ready = EnsureEmulator(); !ready) return ready;
  auto commandLine = CommandLine(disk, firmware);
  if (!commandLine) return commandLine.error();
  auto child = platform::ChildProcess::Start(*commandLine, EmulatorDir);
  if (!child) return child.error();
  // Kept across turns, so KeepWindowTitle searches again only after it has reset this to null.
  void* window = nullptr;
  while ((*child)->Running()) {
    // A cancelled boot leaves the loop and still returns success.
    if (cancel && cancel->load() != 0) {
      (*child)->Terminate();
      break;
    }
    KeepWindowTitle((*child)->Id(), window);
    platform::SleepMs(10);
  }
  return Status::Ok();
}

}  // namespace vk
