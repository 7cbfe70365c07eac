// Helpers of the boot-medium adapter and task tests: the stand-in tool (tests/disk/stub) and the
// stand-in emulator (tests/support/child/vk_test_qemu.cpp) as the build copies them into
// "boottools/" beside the test programs, and the switches the stand-in tool reads.
#pragma once

#include <string>
#include <vector>

#include "support/media/AdapterTestSupport.h"

namespace vk {
class TAppConfig;
}

namespace vk::test {

// A program copied into "boottools/" beside the test program ("vk_stub_tool", "vk_test_qemu";
// ".exe" on Windows); the project's own tools are there too once they are built ("grubinst",
// "oscdimg").
std::string BootTool(const std::string& baseName);

// Gives the stand-in emulators started during the life of the object a window class of their
// own (VELKARO_QEMU_WINDOW_CLASS), unique in this process and among test programs running at the
// same time; `Name()` is the class to look for.
class QemuWindowClass {
 public:
  QemuWindowClass();
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  ScopedEnv env_;
};

// A 1 MiB disk image whose MBR boot code writes `marker` and a line end to COM1 and halts
// (at most 64 characters).
void MakeSerialMarkerDisk(const std::string& path, const std::string& marker);

// A 64 MiB MBR disk image: boot code bytes of a pattern, a disk signature, one active FAT32
// partition entry from sector 2048, and a pattern in the sectors in front of it.
void MakeActivePartitionDisk(const std::string& path);

// Puts the project's installer (as the build copies it into "grubinst/" beside the tests) with
// its boot code into the configuration's BinDir and records the tool in the hash list.
void InstallProjectGrubinst(TAppConfig& config);

// Facts of an ISO image read from its bytes, for the systems whose test 7-Zip cannot open an ISO
// (the Windows build's 7za): the ISO 9660 primary descriptor's mark, an El Torito boot record,
// and a name as the Joliet tree stores it (UTF-16 big-endian).
bool IsIso9660(const std::string& image);
bool HasElToritoRecord(const std::string& image);
bool HasJolietName(const std::string& image, const std::string& utf8Name);

// The text of a file, empty when it cannot be read (a serial log that is still being written).
std::string FileText(const std::string& path);

}  // namespace vk::test
