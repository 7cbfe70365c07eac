// The emulator runner every boot test relies on: a boot sector of the test's own prints on the
// serial port, waits for a key and prints again, so one run shows that the log is read, that keys
// reach the guest through the monitor, that screen dumps are written and that the emulator ends.
#include <gtest/gtest.h>

#include "support/QemuRunner.h"
#include "support/TestSupport.h"

namespace vk::test {
namespace {

constexpr const char* kBootSector = R"(
bits 16
org 0x7C00
  cli
  xor ax, ax
  mov ds, ax
  mov ss, ax
  mov sp, 0x7C00
  sti
  mov si, first
  call print
  xor ah, ah
  int 0x16            ; wait for a key
  mov si, second
  call print
halt:
  hlt
  jmp halt
print:
  mov dx, 0x3F8
.next:
  lodsb
  test al, al
  jz .done
  out dx, al
  jmp .next
.done:
  ret
first: db "VK-RUNNER-READY", 13, 10, 0
second: db "VK-RUNNER-KEY", 13, 10, 0
times 510-($-$$) db 0
dw 0xAA55
)";

TEST(QemuRunner, BootsReadsSerialSendsKeysAndStops) {
  auto folder = MakeTempFolder();
  WriteFileOrFail(folder / "boot.asm", kBootSector);
  RunTool("nasm -f bin -o '" + (folder / "disk.img") + "' '" + (folder / "boot.asm") + "'");

  QemuRunner qemu;
  Status started = qemu.Start(
      {QemuFirmware::Bios, {"-drive", "file=" + (folder / "disk.img") + ",format=raw,if=ide",
                            "-snapshot", "-boot", "c"}});
  ASSERT_TRUE(started) << started.error().text;
  ASSERT_TRUE(qemu.WaitFor("VK-RUNNER-READY", std::chrono::seconds(60)))
      << qemu.SerialLog() << qemu.EmulatorOutput();
  EXPECT_EQ(qemu.SerialLog().find("VK-RUNNER-KEY"), std::string::npos);

  ASSERT_TRUE(qemu.SendKeys({"a"}));
  EXPECT_TRUE(qemu.WaitFor("VK-RUNNER-KEY", std::chrono::seconds(30))) << qemu.SerialLog();

  Status shot = qemu.Screendump(folder / "screen.ppm");
  EXPECT_TRUE(shot) << shot.error().text;
  EXPECT_TRUE(qemu.Running());
  qemu.Stop();
  EXPECT_FALSE(qemu.Running());
  EXPECT_FALSE(qemu.SendKeys({"a"})) << "a stopped emulator takes no keys";
}

TEST(QemuRunner, AMarkerThatNeverComesIsATimeOut) {
  auto folder = MakeTempFolder();
  WriteFileOrFail(folder / "boot.asm", kBootSector);
  RunTool("nasm -f bin -o '" + (folder / "disk.img") + "' '" + (folder / "boot.asm") + "'");
  QemuRunner qemu;
  ASSERT_TRUE(qemu.Start({QemuFirmware::Bios,
                          {"-drive", "file=" + (folder / "disk.img") + ",format=raw,if=ide",
                           "-snapshot"}}));
  EXPECT_FALSE(qemu.WaitFor("VK-NEVER-PRINTED", std::chrono::seconds(3)));
  EXPECT_TRUE(qemu.Running());
}

TEST(QemuRunner, TheFirmwareOfEveryChoiceIsInstalled) {
  for (QemuFirmware firmware : {QemuFirmware::Bios, QemuFirmware::Uefi64, QemuFirmware::Uefi32}) {
    Status available = QemuRunner::Available(firmware);
    EXPECT_TRUE(available) << available.error().text;
  }
}

}  // namespace
}  // namespace vk::test
