// The Windows part of the simulated boot: the emulator unpacked from "Qemu.7z", the documented
// command line on the physical drive, and the window title kept by the task's thread.
#include "app/uAppConfig.h"
#include "app/uSettingsDefaults.h"
#include "bootmedia/uQemuClass.h"
#include "platform/FileSystem.h"
#include "platform/SystemInfo.h"
#include "platform/Window.h"
#include "tooling/uSevenZipClass.h"
#include "tooling/uToolPrograms.h"

namespace vk {

Status TQemuClass::EnsureEmulator() {
  EmulatorPath = EmulatorDir + "myqemu.exe";
  if (platform::FileExists(EmulatorPath)) return Status::Ok();
  if (!config_.VerifyFile(ArchivePath)) return MakeError(kFileVerifyError);
  IgnoreFailure(sevenZip_.Extract(ArchivePath, EmulatorDir, TExtractFilter::All, {},
                                  config_.Settings().componentArchivePassword),
                "whether the emulator is there afterwards decides, and its absence is reported");
  if (platform::FileExists(EmulatorPath)) return Status::Ok();
  return MakeError("File extract error");
}

Result<std::string> TQemuClass::CommandLine(int disk, uint8_t firmware) {
  static constexpr const char* kFirmwareOptions[] = {"-vga std", "-bios efi64.bin",
                                                     "-bios efi32.bin"};
  if (firmware > qfUefi32) return MakeError(kErrInvalidParameter, "unknown firmware choice");
  std::string dir = EmulatorDir;
  // "-L" names the folder; a trailing backslash would swallow the closing quote.
  if (!dir.empty() && dir.back() == '\\') dir.pop_back();
  const int memory = MemoryMiB(platform::CurrentSystemFacts().availableMemory);
  std::string line = "\"" + EmulatorPath + "\" -L \"" + dir + "\" -m " + std::to_string(memory) +
                     " -localtime " + kFirmwareOptions[firmware] +
                     " -snapshot -hda \\\\.\\PhysicalDrive" + std::to_string(disk) + " -boot c";
  for (const std::string& extra : ExtraArguments) line += " " + platform::QuoteArgument(extra);
  return line;
}

void TQemuClass::KeepWindowTitle(uint32_t processId, void*& knownWindow) {
  if (!knownWindow) knownWindow = platform::FirstWindowOfProcess(processId);
  // A window that is gone refuses its title: the next turn looks for the process's window again.
  if (knownWindow && !platform::SetWindowTitle(knownWindow, WindowTitle())) knownWindow = nullptr;
}

}  // namespace vk
