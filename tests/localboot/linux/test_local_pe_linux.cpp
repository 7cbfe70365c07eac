// The local PE entry checked with readers that are not the project's own, and booted: the
// RAM-disk entries read back with hivexsh from the store on the image; and "velkaro localpe" run
// as a process in hotkey mode with a password on an MBR system disk, booted under SeaBIOS — no
// key starts the previous boot code, the hot key starts the loader, which asks for the password
// and boots the sample PE's ISO from the chosen partition; after "velkaro localpe remove" the
// first sectors are byte for byte what they were.
#include <gtest/gtest.h>

#include <chrono>

#include "localboot/LocalPETestSupport.h"
#include "platform/Digest.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/RawFile.h"
#include "platform/Strings.h"
#include "support/CliProgram.h"
#include "support/QemuRunner.h"
#include "support/TestSupport.h"

namespace vk::test {
namespace {

using namespace std::chrono_literals;

std::string Q(const std::string& s) { return "'" + s + "'"; }

// Runs hivexsh on the store with the commands and answers its output.
std::string Hivexsh(const std::string& store, const std::string& commands,
                    const std::string& folder) {
  WriteFileOrFail(folder + "/hivexsh.cmd", commands);
  return RunTool("hivexsh -f " + Q(folder + "/hivexsh.cmd") + " " + Q(store) + " 2>&1");
}

TEST(LocalPEHivex, TheRamdiskEntriesReadBackWithHivexsh) {
  LocalPEMachine m(SystemDisk::MbrBcd);
  ASSERT_EQ(m.Install(m.Request()), "");
  const std::string store = m.StoreCopy();
  const std::string objects = Hivexsh(store, "cd \\Objects\nls\n", m.dir.path());
  EXPECT_NE(FindNoCase(objects, kPEEntryId), std::string::npos) << objects;
  EXPECT_NE(FindNoCase(objects, kRamdiskOptionsId), std::string::npos) << objects;
  // The description (element 12000004) and the application's path (12000002) as strings.
  const std::string pe = std::string("\\Objects\\") + ToLowerAscii(kPEEntryId);
  std::string found;
  for (const std::string& key : {std::string("\\Objects\\") + kPEEntryId, pe}) {
    const std::string out =
        Hivexsh(store,
                "cd " + key + "\\Elements\\12000004\nlsval\ncd " + key +
                    "\\Elements\\12000002\nlsval\n",
                m.dir.path());
    if (out.find("Velkaro_WinPE") != std::string::npos) found = out;
  }
  EXPECT_NE(found.find("Velkaro_WinPE"), std::string::npos) << objects;
  // hivexsh writes a backslash as two.
  EXPECT_NE(FindNoCase(found, "\\\\system32\\\\boot\\\\winload.exe"), std::string::npos)
      << found;
}

// The previous system: boot code (bytes 0..439) that prints its marker on COM1 and halts.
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

// The digest of the sectors in front of the first partition (the boot code and grubinst's).
std::string FirstSectors(const std::string& image) {
  auto bytes = platform::ReadFileBytes(image);
  return bytes ? platform::Sha1Hex(bytes->substr(0, kLpeBootStart)) : std::string();
}

// The command in hotkey mode with a password: one built system, two boots.
TEST(LocalPEHotkey, CommandInstallsBootsAndRemoves) {
  Status available = QemuRunner::Available(QemuFirmware::Bios);
  ASSERT_TRUE(available) << available.error().text;
  // The command runs from a program folder of its own, holding a copy of the sample set.
  LocalPEMachine m(SystemDisk::MbrBcd, SampleProgram::Where::Copy);
  WriteFileOrFail(m.dir / "previous.asm", kPreviousMbr);
  RunTool("nasm -f bin -o " + Q(m.dir / "previous.bin") + " " + Q(m.dir / "previous.asm"));
  RunTool("dd if=" + Q(m.dir / "previous.bin") + " of=" + Q(m.systemImage) +
          " conv=notrunc status=none");
  const std::string before = FirstSectors(m.systemImage);
  const std::vector<std::string> untouched = m.UntouchedBytes();

  const std::string velkaro = m.program.root() + "velkaro";
  ASSERT_TRUE(platform::CopyOneFile(CliProgram(), velkaro, true));
  auto run = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), velkaro);
    auto out =
        platform::RunAndCapture(platform::JoinCommandLine(arguments), m.program.root(), 1 << 20);
    EXPECT_TRUE(out.ok()) << (out ? "" : out.error().text);
    return out ? *out : platform::CapturedOutput{{}, 99, false};
  };
  auto installed = run({"localpe", "install", "--disk", "1", "--partition", "0", "--hotkey",
                        "F11", "--wait", "3", "--password", "secret"});
  ASSERT_EQ(installed.exitCode, 0u) << installed.bytes;
  EXPECT_NE(installed.bytes.find("正在增加维卡罗启动项..."), std::string::npos) << installed.bytes;
  auto state = run({"localpe", "state"});
  EXPECT_NE(state.bytes.find("hotkey boot record: yes"), std::string::npos) << state.bytes;
  EXPECT_NE(state.bytes.find("installed: yes"), std::string::npos) << state.bytes;
  ASSERT_NE(FirstSectors(m.systemImage), before);
  EXPECT_EQ(m.UntouchedBytes(), untouched);

  const std::vector<std::string> media = {
      "-drive", "file=" + m.systemImage + ",format=raw,if=ide,index=0", "-drive",
      "file=" + m.dataImage + ",format=raw,if=ide,index=1", "-snapshot", "-boot", "c"};
  {
    QemuRunner qemu;
    Status started = qemu.Start({QemuFirmware::Bios, media, 512});
    ASSERT_TRUE(started) << started.error().text;
    ASSERT_TRUE(qemu.WaitFor("VK-PREVIOUS-MBR", 90s)) << qemu.SerialLog() << qemu.EmulatorOutput();
    EXPECT_EQ(qemu.SerialLog().find("VK-LOADER-MENU"), std::string::npos);
  }
  {
    QemuRunner qemu;
    Status started = qemu.Start({QemuFirmware::Bios, media, 512});
    ASSERT_TRUE(started) << started.error().text;
    bool menu = false;
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    while (!menu && std::chrono::steady_clock::now() < deadline) {
      ASSERT_TRUE(qemu.SendKeys({"f11"}));
      menu = qemu.WaitFor("VK-LOADER-MENU", 250ms);
    }
    ASSERT_TRUE(menu) << qemu.SerialLog() << qemu.EmulatorOutput();
    ASSERT_TRUE(qemu.WaitFor("Enter password", 60s)) << qemu.SerialLog();
    // The PE does not start before the password is given.
    EXPECT_EQ(qemu.SerialLog().find("VELKARO-SAMPLE-PE"), std::string::npos) << qemu.SerialLog();
    ASSERT_TRUE(qemu.SendKeys({"s", "e", "c", "r", "e", "t", "ret"}));
    ASSERT_TRUE(qemu.WaitFor("VELKARO-SAMPLE-PE 10PEx64", 120s)) << qemu.SerialLog();
  }

  auto removed = run({"localpe", "remove"});
  ASSERT_EQ(removed.exitCode, 0u) << removed.bytes;
  EXPECT_EQ(FirstSectors(m.systemImage), before);
  EXPECT_TRUE(m.BootFile("grvkr").empty());
  EXPECT_FALSE(m.DataExists("IVKR"));
  state = run({"localpe", "state"});
  EXPECT_NE(state.bytes.find("hotkey boot record: no"), std::string::npos) << state.bytes;
  EXPECT_NE(state.bytes.find("installed: no"), std::string::npos) << state.bytes;
}

}  // namespace
}  // namespace vk::test
