// The boot grubinst installs, proved under QEMU with SeaBIOS: a disk whose own MBR code prints a
// marker (the previous system) and whose active FAT partition holds the loader file as grvkr
// and a small test ISO as /boot/PE.iso (the loader carries syslinux's memdisk itself). No key during the time-out starts the
// previous system; the hot key starts the loader, its menu and the ISO's payload; a restore from
// the save file gives back the first sectors byte for byte.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/FileSystem.h"
#include "support/QemuRunner.h"
#include "support/TestSupport.h"
#include "tools/grubinst/GrubinstTestSupport.h"

namespace vk::test {
namespace {

using namespace std::chrono_literals;

// The previous system: boot code (bytes 0..439 only) that prints its marker on COM1 and halts.
constexpr const char* kPreviousMbr = R"(
bits 16
org 0x7C00
  cli
  xor ax, ax
  mov ds, ax
  mov ss, ax
  mov sp, 0x7C00
  mov si, text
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
text: db 13, 10, "VK-PREVIOUS-MBR", 13, 10, 0
times 440-($-$$) db 0
)";

// The test ISO's no-emulation boot image: prints its marker on COM1 and halts.
constexpr const char* kIsoPayload = R"(
bits 16
org 0x7C00
  cli
  xor ax, ax
  mov ds, ax
  mov ss, ax
  mov sp, 0x7C00
  mov si, text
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
text: db 13, 10, "VK-ISO-PAYLOAD", 13, 10, 0
times 2048-($-$$) db 0
)";

std::string Q(const std::string& s) {
  return "'" + s + "'";
}

class GrubinstBoot : public ::testing::Test {
 protected:
  void SetUp() override {
    Status available = QemuRunner::Available(QemuFirmware::Bios);
    ASSERT_TRUE(available) << available.error().text;
    image_ = folder_ / "disk.img";
    const std::string grldr = ProgramDir() + "grubinst/grldr";
    ASSERT_TRUE(platform::FileExists(grldr)) << grldr;

    WriteFileOrFail(folder_ / "previous.asm", kPreviousMbr);
    WriteFileOrFail(folder_ / "payload.asm", kIsoPayload);
    RunTool("nasm -f bin -o " + Q(folder_ / "previous.bin") + " " + Q(folder_ / "previous.asm"));
    RunTool("mkdir -p " + Q(folder_ / "iso") + " && nasm -f bin -o " +
            Q(folder_ / "iso/payload.bin") + " " + Q(folder_ / "payload.asm"));
    RunTool("xorriso -as mkisofs -quiet -o " + Q(folder_ / "PE.iso") +
            " -b payload.bin -no-emul-boot -boot-load-size 4 " + Q(folder_ / "iso") + " 2>&1");

    // 64 MiB, one active FAT16 partition from sector 2048, the previous system's code in front.
    const std::string img = Q(image_);
    const std::string fat = img + "@@" + std::to_string(2048 * 512);
    RunTool("truncate -s 64M " + img +
            " && printf 'label: dos\\nstart=2048, type=c, bootable\\n' | sfdisk -q " + img);
    RunTool("dd if=" + Q(folder_ / "previous.bin") + " of=" + img + " conv=notrunc status=none");
    RunTool("mkfs.fat -F 16 -s 4 --offset=2048 " + img + " 63488 2>&1");
    RunTool("mcopy -i " + fat + " " + Q(grldr) + " ::/grvkr && mmd -i " + fat +
            " ::/boot && mcopy -i " + fat + " " + Q(folder_ / "PE.iso") + " ::/boot/PE.iso");
    before_ = ReadImage(image_, 0, 2048 * 512);

    ScopedDisks disks(image_ + "|system|Test System");
    ToolRun run = RunGrubinst({"--mbr-disable-floppy", "--boot-prevmbr-first", "--time-out=3",
                               "--hot-key=F11", "--key-name=<F11>", "--boot-file=grvkr",
                               "--save=" + (folder_ / "grub.sav"), "(hd0)", "--skip-mbr-test"});
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    ASSERT_EQ(run.output, "");
  }

  Status Boot(QemuRunner& qemu) {
    return qemu.Start(
        {QemuFirmware::Bios,
         {"-drive", "file=" + image_ + ",format=raw,if=ide", "-snapshot", "-boot", "c"}});
  }

  platform::TempFolder folder_ = MakeTempFolder();
  std::string image_;
  std::string before_;
};

TEST_F(GrubinstBoot, WithoutTheKeyThePreviousSystemStarts) {
  QemuRunner qemu;
  Status started = Boot(qemu);
  ASSERT_TRUE(started) << started.error().text;
  ASSERT_TRUE(qemu.WaitFor("VK-PREVIOUS-MBR", 60s)) << qemu.SerialLog() << qemu.EmulatorOutput();
  EXPECT_EQ(qemu.SerialLog().find("VK-LOADER-MENU"), std::string::npos);
}

TEST_F(GrubinstBoot, TheHotKeyStartsTheLoaderItsMenuAndTheIso) {
  QemuRunner qemu;
  Status started = Boot(qemu);
  ASSERT_TRUE(started) << started.error().text;
  // The firmware prints nothing on the serial port before the boot code runs, so the key is
  // pressed repeatedly until the loader or the previous system answers (however slow the
  // emulated machine is); keys that arrive early wait in the BIOS buffer.
  bool menu = false;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!menu && std::chrono::steady_clock::now() < deadline) {
    ASSERT_TRUE(qemu.SendKeys({"f11"}));
    menu = qemu.WaitFor("VK-LOADER-MENU", 250ms);
    if (qemu.SerialLog().find("VK-PREVIOUS-MBR") != std::string::npos) break;
  }
  ASSERT_TRUE(menu) << qemu.SerialLog() << qemu.EmulatorOutput();
  ASSERT_TRUE(qemu.WaitFor("VK-ISO-PAYLOAD", 60s)) << qemu.SerialLog();
  EXPECT_EQ(qemu.SerialLog().find("VK-PREVIOUS-MBR"), std::string::npos);
}

TEST_F(GrubinstBoot, WithoutPreviousFirstTheTimeOutStartsTheLoader) {
  {
    ScopedDisks disks(image_ + "|system|Test System");
    ToolRun run = RunGrubinst({"--time-out=0", "--boot-file=grvkr", "(hd0)"});
    ASSERT_EQ(run.exitCode, 0u) << run.output;
  }
  QemuRunner qemu;
  Status started = Boot(qemu);
  ASSERT_TRUE(started) << started.error().text;
  ASSERT_TRUE(qemu.WaitFor("VK-LOADER-MENU", 60s)) << qemu.SerialLog() << qemu.EmulatorOutput();
  ASSERT_TRUE(qemu.WaitFor("VK-ISO-PAYLOAD", 60s)) << qemu.SerialLog();
}

TEST_F(GrubinstBoot, RestoreGivesBackTheFirstSectorsAndThePreviousSystemBoots) {
  {
    ScopedDisks disks(image_ + "|system|Test System");
    ToolRun run = RunGrubinst({"--restore=" + (folder_ / "grub.sav"), "(hd0)"});
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    ASSERT_EQ(run.output, "");
  }
  EXPECT_EQ(ReadImage(image_, 0, 2048 * 512), before_);
  QemuRunner qemu;
  Status started = Boot(qemu);
  ASSERT_TRUE(started) << started.error().text;
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(qemu.SendKeys({"f11"}));
  ASSERT_TRUE(qemu.WaitFor("VK-PREVIOUS-MBR", 60s)) << qemu.SerialLog();
  EXPECT_EQ(qemu.SerialLog().find("VK-LOADER-MENU"), std::string::npos);
}

}  // namespace
}  // namespace vk::test
