// TQemuClass on Linux: the system's QEMU with Debian's firmware, the command line for each
// firmware choice, the memory rule, and real boots of a sandbox disk image under SeaBIOS whose
// boot code prints a marker on COM1 (routed into a file through the adapter's extra arguments).
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "bootmedia/uQemuClass.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "platform/SystemInfo.h"
#include "support/TestSupport.h"
#include "support/media/AdapterTestSupport.h"
#include "support/media/BootToolTestSupport.h"
#include "support/media/UdTestSupport.h"
#include "tooling/uSevenZipClass.h"

namespace vk::test {

namespace {

struct Rig {
  ProgramSandbox program;
  platform::TempFolder dir = MakeTempFolder();
  TSevenZipClass sevenZip{program.config()};
  std::unique_ptr<TQemuClass> qemu = std::make_unique<TQemuClass>(program.config(), sevenZip);
  std::string image = dir / "stick.img";
  std::string serial = dir / "serial.log";
  std::string pidFile = dir / "qemu.pid";
  std::unique_ptr<ScopedDisks> disks;

  Rig() {
    MakeSerialMarkerDisk(image, "VK-SIMULATED-BOOT");
    disks = std::make_unique<ScopedDisks>(image);
    qemu->ExtraArguments = {"-display", "none", "-serial", "file:" + serial, "-pidfile", pidFile};
  }

  // Waits (bounded) until the serial log holds `marker`.
  bool WaitForSerial(const std::string& marker) {
    return PollUntil([&] { return FileText(serial).find(marker) != std::string::npos; },
                     std::chrono::seconds(60));
  }
};

platform::SystemFacts FactsWithMemory(uint64_t available) {
  platform::SystemFacts facts = platform::ReadSystemFacts();
  facts.availableMemory = available;
  return facts;
}

}  // namespace

TEST(QemuClass, CommandLinePerFirmware) {
  Rig rig;
  rig.qemu->ExtraArguments.clear();
  ASSERT_TRUE(Succeeded(rig.qemu->EnsureEmulator()));
  platform::ScopedSystemFacts facts(FactsWithMemory(512 * kMiB));
  for (uint8_t firmware : {qfBios, qfUefi64, qfUefi32}) {
    SCOPED_TRACE(static_cast<int>(firmware));
    auto line = rig.qemu->CommandLine(0, firmware);
    ASSERT_TRUE(line.ok()) << line.error().text;
    const std::vector<std::string> args = platform::SplitCommandLine(*line);
    auto has = [&](const std::vector<std::string>& run) {
      return std::search(args.begin(), args.end(), run.begin(), run.end()) != args.end();
    };
    EXPECT_TRUE(has({"-snapshot"}));
    EXPECT_TRUE(has({"-m", "409"}));
    EXPECT_TRUE(has({"-name", TQemuClass::WindowTitle()}));
    EXPECT_TRUE(has({"-drive", "file=" + rig.image + ",format=raw,if=ide"}));
    EXPECT_TRUE(has({"-boot", "c"}));
    switch (firmware) {
      case qfBios:
        EXPECT_EQ(args[0], rig.qemu->EmulatorPath);
        EXPECT_TRUE(has({"-vga", "std"}));
        break;
      case qfUefi64:
        EXPECT_EQ(args[0], rig.qemu->EmulatorPath);
        EXPECT_TRUE(has({"-drive", "if=pflash,format=raw,readonly=on,file=/usr/share/OVMF/OVMF_CODE_4M.fd"}));
        EXPECT_TRUE(platform::FileExists(rig.qemu->EmulatorDir + "efi64-vars.fd"));
        break;
      default:
        EXPECT_TRUE(args[0].ends_with("qemu-system-i386")) << args[0];
        EXPECT_TRUE(has({"-machine", "q35,smm=on"}));
        EXPECT_TRUE(platform::FileExists(rig.qemu->EmulatorDir + "efi32-vars.fd"));
    }
  }
  // A disk that does not exist and a firmware choice out of range are refused.
  EXPECT_FALSE(rig.qemu->CommandLine(5, qfBios).ok());
  EXPECT_FALSE(rig.qemu->CommandLine(0, 3).ok());
  // The emulator's folder goes with the adapter.
  const std::string folder = rig.qemu->EmulatorDir;
  EXPECT_TRUE(platform::DirExists(folder));
  rig.qemu.reset();
  EXPECT_FALSE(platform::PathExists(folder));
}

TEST(QemuClass, WithoutTheEmulatorTheErrorNamesThePackage) {
  Rig rig;
  ScopedEnv path("PATH", rig.dir.path());
  const std::string notBooted = FailureText(rig.qemu->BootDisk(0, qfBios, nullptr));
  EXPECT_NE(notBooted.find("qemu-system-x86"), std::string::npos) << notBooted;
}

// A real boot: the disk's boot code reaches COM1; cancelling ends the emulator and the run, with
// no error. A second boot works the same way.
TEST(QemuClass, BootsTheDiskAndCancelEndsTheEmulator) {
  Rig rig;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    (void)platform::RemoveFile(rig.serial);
    std::atomic<uint8_t> cancel{0};
    std::atomic<bool> ended{false};
    Status result = MakeError("the boot did not return");
    std::thread boot([&] {
      result = rig.qemu->BootDisk(0, qfBios, &cancel);
      ended = true;
    });
    const bool reached = rig.WaitForSerial("VK-SIMULATED-BOOT");
    EXPECT_FALSE(ended.load());
    cancel = 1;
    boot.join();
    ASSERT_TRUE(reached) << FileText(rig.serial) << FailureText(result);
    EXPECT_TRUE(Succeeded(result));
    // The emulator is gone: its process id no longer answers.
    auto pid = ParseInt(Trim(FileText(rig.pidFile)));
    ASSERT_TRUE(pid.has_value());
    EXPECT_NE(::kill(static_cast<pid_t>(*pid), 0), 0);
  }
}

// The user closing the emulator ends the run by itself.
TEST(QemuClass, ClosingTheEmulatorEndsTheRun) {
  Rig rig;
  std::atomic<uint8_t> cancel{0};
  Status result = MakeError("the boot did not return");
  std::thread boot([&] { result = rig.qemu->BootDisk(0, qfBios, &cancel); });
  const bool reached = rig.WaitForSerial("VK-SIMULATED-BOOT");
  auto pid = ParseInt(Trim(FileText(rig.pidFile)));
  if (pid) ::kill(static_cast<pid_t>(*pid), SIGTERM);
  else cancel = 1;  // never leave the thread waiting
  boot.join();
  EXPECT_TRUE(reached);
  ASSERT_TRUE(pid.has_value());
  EXPECT_TRUE(Succeeded(result));
}

// Both UEFI choices start their firmware (OVMF x64; OVMF ia32 on the 32-bit emulator), which
// reports on COM1 that it tried to boot the disk.
TEST(QemuClass, TheUefiFirmwaresStartAndTryTheDisk) {
  for (uint8_t firmware : {qfUefi64, qfUefi32}) {
    SCOPED_TRACE(static_cast<int>(firmware));
    Rig rig;
    std::atomic<uint8_t> cancel{0};
    Status result = MakeError("the boot did not return");
    std::thread boot([&] { result = rig.qemu->BootDisk(0, firmware, &cancel); });
    const bool reached = rig.WaitForSerial("UEFI QEMU HARDDISK");
    cancel = 1;
    boot.join();
    EXPECT_TRUE(reached) << FileText(rig.serial) << FailureText(result);
    EXPECT_TRUE(Succeeded(result));
  }
}

}  // namespace vk::test
