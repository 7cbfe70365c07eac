// "velkaro boot" with the system's QEMU: the sandbox disk boots (its boot code's marker reaches
// the serial log named by the arguments after "--"), and the command ends with exit code 0 when
// the emulator is closed.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "platform/FileSystem.h"
#include "platform/Strings.h"
#include "support/CliProgram.h"
#include "support/TestSupport.h"
#include "support/media/BootToolTestSupport.h"
#include "support/media/UdTestSupport.h"

namespace vk::test {

TEST(CliBoot, BootsTheDiskUntilTheEmulatorIsClosed) {
  platform::TempFolder dir = MakeTempFolder();
  const std::string image = dir / "stick.img";
  const std::string serial = dir / "serial.log";
  const std::string pidFile = dir / "qemu.pid";
  MakeSerialMarkerDisk(image, "VK-CLI-BOOT");
  ScopedDisks disks(image);
  bool reached = false;
  std::thread closer([&] {
    // Waits (bounded) for the marker, then closes the emulator as its window's close would.
    reached = PollUntil(
        [&] { return FileText(serial).find("VK-CLI-BOOT") != std::string::npos; },
        std::chrono::seconds(60));
    auto pid = ParseInt(Trim(FileText(pidFile)));
    if (pid) ::kill(static_cast<pid_t>(*pid), SIGTERM);
  });
  auto run = RunCli({"boot", "--disk", "0", "--firmware", "bios", "--", "-display", "none",
                     "-serial", "file:" + serial, "-pidfile", pidFile});
  closer.join();
  ASSERT_TRUE(run.ok()) << run.error().text;
  EXPECT_TRUE(reached) << FileText(serial);
  EXPECT_EQ(run->exitCode, 0u) << run->bytes;
}

}  // namespace vk::test
