// The builder's images boot in the emulator: a tree with Chinese and long names, a file of
// several MiB and nested folders, packed with each of the three command lines, boots under
// SeaBIOS from the BIOS entry as a CD, and the dual image boots under OVMF x64 from its UEFI
// entry; each reaches the marker its payload prints on the first serial port.
#include <gtest/gtest.h>

#include "support/QemuRunner.h"
#include "support/TestSupport.h"
#include "tools/oscdimg/IsoTool.h"
#include "tools/oscdimg/linux/IsoReaders.h"

namespace vk::test {
namespace {

// A 2 KiB no-emulation boot image that prints the marker on COM1 and halts. It finds its own
// offset, because firmwares start such an image at 07C0:0000 or at 0000:7C00.
constexpr const char* kBiosPayload = R"(
bits 16
org 0
  cli
  call .here
.here:
  pop bx
  sub bx, .here
  push cs
  pop ds
  lea si, [bx + marker]
  mov dx, 0x3F8
.next:
  lodsb
  test al, al
  jz .halt
  out dx, al
  jmp .next
.halt:
  hlt
  jmp .halt
marker: db "VK-ISO-PAYLOAD", 13, 10, 0
times 2048-($-$$) db 0
)";

// GRUB for x86-64 UEFI with an embedded script that prints the marker (the firmware's console
// reaches the serial port) and stays.
constexpr const char* kEfiScript = "echo VK-EFI-PAYLOAD\nsleep 60\n";

struct BootMedia {
  std::string biosImage, efiImage;
};

// `fatKiB`: the size of the FAT image that holds the EFI program.
BootMedia MakeBootMedia(const platform::TempFolder& dir, int fatKiB = 2880) {
  BootMedia m{dir / "payload.bin", dir / "efisys.bin"};
  WriteFileOrFail(dir / "payload.asm", kBiosPayload);
  RunTool("nasm -f bin -o '" + m.biosImage + "' '" + (dir / "payload.asm") + "'");
  WriteFileOrFail(dir / "efi.cfg", kEfiScript);
  RunTool("grub-mkimage -O x86_64-efi -o '" + (dir / "BOOTX64.EFI") + "' -c '" + (dir / "efi.cfg") +
          "' -p /boot/grub echo sleep");
  RunTool("mkfs.fat -C '" + m.efiImage + "' " + std::to_string(fatKiB) + " >/dev/null && MTOOLS_SKIP_CHECK=1 mmd -i '" + m.efiImage +
          "' ::/EFI ::/EFI/BOOT && MTOOLS_SKIP_CHECK=1 mcopy -i '" + m.efiImage + "' '" + (dir / "BOOTX64.EFI") +
          "' ::/EFI/BOOT/");
  return m;
}

void ExpectBoots(QemuFirmware firmware, const std::string& iso, const std::string& marker) {
  ASSERT_TRUE(QemuRunner::Available(firmware)) << QemuRunner::Available(firmware).error().text;
  QemuRunner qemu;
  Status started = qemu.Start({firmware, {"-cdrom", iso, "-boot", "d"}});
  ASSERT_TRUE(started) << started.error().text;
  EXPECT_TRUE(qemu.WaitFor(marker, std::chrono::seconds(120))) << qemu.SerialLog() << qemu.EmulatorOutput();
  qemu.Stop();
}

TEST(OscdimgBoot, TheDualImageBootsUnderSeaBiosAndOvmf) {
  auto dir = MakeTempFolder();
  const BootMedia media = MakeBootMedia(dir);
  MakeSampleTree(dir / "src");
  const IsoRun run = RunIsoTool(With(kDualSwitches, {"-bootdata:2#p0,e,b" + media.biosImage + "#pEF,e,b" + media.efiImage,
                                                     "-l维卡罗U盘", dir / "src", dir / "dual.iso"}));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  ExpectBoots(QemuFirmware::Bios, dir / "dual.iso", "VK-ISO-PAYLOAD");
  ExpectBoots(QemuFirmware::Uefi64, dir / "dual.iso", "VK-EFI-PAYLOAD");
}

TEST(OscdimgBoot, TheSingleEntryImagesBootUnderSeaBios) {
  auto dir = MakeTempFolder();
  const BootMedia media = MakeBootMedia(dir);
  MakeSampleTree(dir / "src");
  for (const auto& switches : {kNt5Switches, kNt6Switches}) {
    const std::string iso = dir / (switches == kNt5Switches ? "nt5.iso" : "nt6.iso");
    const IsoRun run = RunIsoTool(With(switches, {"-b" + media.biosImage, "-lPE", dir / "src", iso}));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ExpectBoots(QemuFirmware::Bios, iso, "VK-ISO-PAYLOAD");
  }
}

// A UEFI image of more than 65535 sectors gets the load count 0, which the firmware reads as
// "to the end of the medium"; the FAT volume knows its own size.
TEST(OscdimgBoot, AUefiImageBeyondTheCountFieldBootsWithCountZero) {
  auto dir = MakeTempFolder();
  const BootMedia media = MakeBootMedia(dir, 40 * 1024);
  PutFile(dir / "src/a.txt", "a");
  const IsoRun run = RunIsoTool(With(kDualSwitches, {"-bootdata:2#p0,e,b" + media.biosImage + "#pEF,e,b" + media.efiImage,
                                                     "-lBIGEFI", dir / "src", dir / "dual.iso"}));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const auto entries = ReadBootCatalog(dir / "dual.iso");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].loadCount, 0);
  ExpectBoots(QemuFirmware::Uefi64, dir / "dual.iso", "VK-EFI-PAYLOAD");
}

}  // namespace
}  // namespace vk::test
