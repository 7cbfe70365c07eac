// TQemuClass on Windows with the stand-in emulator (tests/support/child/vk_test_qemu.cpp) packed
// as "myqemu.exe" into a "Qemu.7z" made with the real 7-Zip: unpacking and its failures, the
// reuse of the unpacked emulator, the exact command line, the window title kept by the adapter,
// the user closing the window and a cancel ending the emulator.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "bootmedia/uQemuClass.h"
#include "platform/FileSystem.h"
#include "platform/Strings.h"
#include "platform/SystemInfo.h"
#include "platform/Window.h"
#include "support/TestSupport.h"
#include "support/media/AdapterTestSupport.h"
#include "support/media/BootToolTestSupport.h"
#include "support/media/SevenZipTestSupport.h"
#include "tooling/uSevenZipClass.h"
#include "tooling/uToolPrograms.h"

namespace vk::test {

namespace {

struct Rig {
  ProgramSandbox program;
  platform::TempFolder dir = MakeTempFolder();
  std::unique_ptr<TSevenZipClass> sevenZip;
  std::unique_ptr<TQemuClass> qemu;
  std::string record = dir / "qemu-record.txt";
  ScopedEnv recordFile{"VELKARO_QEMU_RECORD", record};
  QemuWindowClass windowClass;

  // `withEmulator`: the archive holds "myqemu.exe"; `recordArchive`: it is in the hash list.
  explicit Rig(bool withEmulator = true, bool recordArchive = true) {
    TAppConfig& c = program.config();
    c.TempDir = program.root() + "Temp\\";
    EXPECT_TRUE(platform::CreateDirs(c.TempDir).ok());
    EXPECT_TRUE(InstallSevenZip(program)) << kNoSevenZipForTests;
    sevenZip = std::make_unique<TSevenZipClass>(c);
    std::map<std::string, std::string> files = {{"efi64.bin", "uefi 64"},
                                                {"efi32.bin", "uefi 32"}};
    if (withEmulator) files["myqemu.exe"] = *platform::ReadFileBytes(BootTool("vk_test_qemu"));
    MakeArchive(c.BinDir + "Qemu.7z", files, c.Settings().componentArchivePassword);
    if (recordArchive) program.Record(c.BinDir + "Qemu.7z");
    qemu = std::make_unique<TQemuClass>(c, *sevenZip);
  }

  // The stand-in's window, once it is there (bounded wait); null otherwise.
  HWND WaitForWindow(const std::string& title) {
    HWND found = nullptr;
    const bool seen = PollUntil(
        [&] {
          found = static_cast<HWND>(platform::FindWindowByClass(windowClass.Name()));
          return found && (title.empty() || platform::WindowTitle(found) == title);
        },
        std::chrono::seconds(30), std::chrono::milliseconds(50));
    return seen ? found : nullptr;
  }
  std::vector<std::string> RecordLines() const {
    std::vector<std::string> lines;
    for (std::string line : Split(FileText(record), '\n')) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) lines.push_back(line);
    }
    return lines;
  }
};

}  // namespace

TEST(QemuClassWindows, UnpacksOnceAndReusesTheEmulator) {
  Rig rig;
  ASSERT_TRUE(Succeeded(rig.qemu->EnsureEmulator()));
  EXPECT_EQ(rig.qemu->EmulatorPath, rig.program.config().TempDir + "Qemu\\myqemu.exe");
  EXPECT_TRUE(platform::FileExists(rig.qemu->EmulatorDir + "efi64.bin"));
  // A second boot does not unpack again: without the archive the emulator is still ready.
  ASSERT_TRUE(platform::RemoveFile(rig.qemu->ArchivePath).ok());
  EXPECT_TRUE(Succeeded(rig.qemu->EnsureEmulator()));
  // The adapter's end removes the unpacked emulator.
  const std::string folder = rig.qemu->EmulatorDir;
  rig.qemu.reset();
  EXPECT_FALSE(platform::PathExists(folder));
}

TEST(QemuClassWindows, ArchiveFailures) {
  {
    Rig rig(true, false);
    EXPECT_EQ(FailureText(rig.qemu->BootDisk(0, qfBios, nullptr)), kFileVerifyError);
  }
  {
    Rig rig(false, true);
    EXPECT_EQ(FailureText(rig.qemu->BootDisk(0, qfBios, nullptr)), "File extract error");
  }
}

// The exact command line for each firmware choice, the title the adapter gives the emulator's
// window, and the user closing the window ending the run without an error.
TEST(QemuClassWindows, CommandLineTitleAndClose) {
  platform::SystemFacts facts = platform::ReadSystemFacts();
  facts.availableMemory = 512 * kMiB;
  platform::ScopedSystemFacts memory(facts);
  const char* const options[] = {"-vga std", "-bios efi64.bin", "-bios efi32.bin"};
  for (uint8_t firmware : {qfBios, qfUefi64, qfUefi32}) {
    SCOPED_TRACE(static_cast<int>(firmware));
    Rig rig;
    std::atomic<uint8_t> cancel{0};
    Status result = MakeError("the boot did not return");
    std::thread boot([&] { result = rig.qemu->BootDisk(3, firmware, &cancel); });
    HWND window = rig.WaitForWindow(TQemuClass::WindowTitle());
    if (window) PostMessageW(window, WM_CLOSE, 0, 0);
    else cancel = 1;  // never leave the run waiting
    boot.join();
    ASSERT_NE(window, nullptr) << "the emulator's window never got its title";
    EXPECT_TRUE(Succeeded(result));
    std::string dir = rig.qemu->EmulatorDir;
    dir.pop_back();
    const auto lines = rig.RecordLines();
    ASSERT_EQ(lines.size(), 2u) << FileText(rig.record);
    EXPECT_EQ(lines[0], "command: \"" + rig.qemu->EmulatorPath + "\" -L \"" + dir +
                            "\" -m 409 -localtime " + options[firmware] +
                            " -snapshot -hda \\\\.\\PhysicalDrive3 -boot c");
    EXPECT_EQ(lines[1], "title: " + TQemuClass::WindowTitle());
  }
}

// A cancel terminates the emulator: its window goes and the run ends.
TEST(QemuClassWindows, CancelEndsTheEmulator) {
  Rig rig;
  std::atomic<uint8_t> cancel{0};
  Status result = MakeError("the boot did not return");
  std::thread boot([&] { result = rig.qemu->BootDisk(0, qfBios, &cancel); });
  HWND window = rig.WaitForWindow({});
  cancel = 1;
  boot.join();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(Succeeded(result));
  EXPECT_FALSE(IsWindow(window));
  // Terminated, the stand-in never saw its window closed.
  EXPECT_EQ(rig.RecordLines().size(), 1u);
}

}  // namespace vk::test
