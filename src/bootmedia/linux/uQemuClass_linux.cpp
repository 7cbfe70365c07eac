// The Linux part of the simulated boot: the system's QEMU with Debian's firmware packages, the
// disk given as the image file of a sandbox disk or the block device of a real one, and the
// window title as QEMU's own "-name" option (the emulator's window is not another program's to
// retitle here).
#include <unistd.h>

#include "app/uAppConfig.h"
#include "bootmedia/uQemuClass.h"
#include "platform/FileSystem.h"
#include "platform/PhysicalDisk.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "platform/SystemInfo.h"

namespace vk {

namespace {

constexpr const char* kQemuPackage = "qemu-system-x86";

// The program on the search path (absolute folders only); empty when it is not there.
std::string FindProgram(const std::string& name) {
  const std::string path = platform::GetEnv("PATH");
  for (const std::string& dir : Split(path.empty() ? "/usr/bin:/bin" : path, ':')) {
    if (dir.empty() || dir.front() != '/') continue;
    const std::string candidate = dir + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0 && platform::FileExists(candidate)) return candidate;
  }
  return {};
}

Status NeedFile(const std::string& file, const char* package) {
  if (platform::FileExists(file)) return Status::Ok();
  return MakeError(kErrFileNotFound, "the firmware file " + file +
                                         " is missing: install the Debian package " + package);
}

// QEMU's option lists separate their fields with commas; a comma inside a value is doubled.
std::string QemuOptionValue(const std::string& value) {
  std::string doubled;
  for (char c : value) {
    doubled += c;
    if (c == ',') doubled += ',';
  }
  return doubled;
}

std::string Q(const std::string& argument) { return platform::QuoteArgument(argument); }

}  // namespace

Status TQemuClass::EnsureEmulator() {
  EmulatorPath = FindProgram("qemu-system-x86_64");
  if (!EmulatorPath.empty()) return Status::Ok();
  return MakeError(std::string("qemu-system-x86_64 was not found: install the Debian package ") +
                   kQemuPackage);
}

Result<std::string> TQemuClass::CommandLine(int disk, uint8_t firmware) {
  if (firmware > qfUefi32) return MakeError(kErrInvalidParameter, "unknown firmware choice");
  auto description = platform::DescribePhysicalDisk(disk);
  if (!description) return description.error();
  if (Status made = platform::CreateDirs(EmulatorDir); !made) return made.error();

  std::string program = EmulatorPath;
  std::string firmwareOptions;
  if (firmware == qfBios) {
    if (Status s = NeedFile("/usr/share/seabios/bios-256k.bin", "seabios"); !s) return s.error();
    firmwareOptions = "-vga std";
  } else {
    const bool ia32 = firmware == qfUefi32;
    const std::string code = ia32 ? "/usr/share/OVMF/OVMF32_CODE_4M.secboot.fd"
                                  : "/usr/share/OVMF/OVMF_CODE_4M.fd";
    const std::string vars =
        ia32 ? "/usr/share/OVMF/OVMF32_VARS_4M.fd" : "/usr/share/OVMF/OVMF_VARS_4M.fd";
    const char* package = ia32 ? "ovmf-ia32" : "ovmf";
    if (Status s = NeedFile(code, package); !s) return s.error();
    if (Status s = NeedFile(vars, package); !s) return s.error();
    // The firmware writes its variables; each boot starts from Debian's pristine store.
    const std::string varsCopy = EmulatorDir + (ia32 ? "efi32-vars.fd" : "efi64-vars.fd");
    if (Status s = platform::CopyOneFile(vars, varsCopy, true); !s) return s.error();
    if (ia32) {
      // 32-bit OVMF is built for secure boot: it needs the q35 machine with SMM and a secure
      // flash, and the 32-bit emulator of the same package.
      program = FindProgram("qemu-system-i386");
      if (program.empty()) {
        return MakeError(kErrFileNotFound, std::string("qemu-system-i386 was not found: install "
                                                       "the Debian package ") + kQemuPackage);
      }
      firmwareOptions = "-machine q35,smm=on -global driver=cfi.pflash01,property=secure,value=on ";
    }
    firmwareOptions += "-drive " + Q("if=pflash,format=raw,readonly=on,file=" + QemuOptionValue(code)) +
                       " -drive " + Q("if=pflash,format=raw,file=" + QemuOptionValue(varsCopy));
  }
  const int memory = MemoryMiB(platform::CurrentSystemFacts().availableMemory);
  std::string line = Q(program) + " -name " + Q(WindowTitle()) + " -m " + std::to_string(memory) +
                     " -rtc base=localtime " + firmwareOptions + " -snapshot -drive " +
                     Q("file=" + QemuOptionValue(description->devicePath) + ",format=raw,if=ide") + " -boot c";
  for (const std::string& extra : ExtraArguments) line += " " + Q(extra);
  return line;
}

void TQemuClass::KeepWindowTitle(uint32_t, void*&) {}

}  // namespace vk
