// tkSimulatedBoot with the system's QEMU: the task boots its disk (a sandbox image whose boot
// code prints a marker on COM1), cancelling the task ends the emulator, the emulator ending ends
// the task with an empty error text, and a second boot works like the first.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "engine/uTaskKinds.h"
#include "engine/uTaskParams.h"
#include "engine/uTaskThread.h"
#include "engine/uWorkThread.h"
#include "bootmedia/uQemuClass.h"
#include "platform/Strings.h"
#include "support/TestSupport.h"
#include "support/media/BootToolTestSupport.h"
#include "support/media/UdTestSupport.h"
#include "engine/test_work_thread_support.h"

namespace vk::test {

namespace {

struct BootRig {
  WorkerHarness h;
  platform::TempFolder dir = MakeTempFolder();
  std::string image = dir / "stick.img";
  std::string serial = dir / "serial.log";
  std::string pidFile = dir / "qemu.pid";
  std::unique_ptr<ScopedDisks> disks;
  int done = 0;
  std::string doneError = "<none>";

  BootRig() {
    MakeSerialMarkerDisk(image, "VK-TASK-BOOT");
    disks = std::make_unique<ScopedDisks>(image);
    h.worker().Qemu().ExtraArguments = {"-display", "none", "-serial", "file:" + serial,
                                        "-pidfile", pidFile};
    h.worker().Events.OnSimulatedBootDone = [this](TTaskThread&) {
      ++done;
      doneError = h.worker().LastError();
    };
    h.worker().SetRunning(true);
  }

  Status Start(uint8_t firmware) {
    (void)platform::RemoveFile(serial);
    (void)platform::RemoveFile(pidFile);
    return h.worker().StartTask(tkSimulatedBoot, [&](TTaskThread& task) {
      auto disk = std::make_shared<TDiskInfo>();
      disk->Number = 0;
      task.Disk = disk;
      task.ParamsAs<TSimulatedBootParams>().Firmware = firmware;
    });
  }
  bool SerialShows(const std::string& marker) {
    return h.PumpUntil([&] { return FileText(serial).find(marker) != std::string::npos; });
  }
  int EmulatorPid() {
    h.PumpUntil([&] { return ParseInt(Trim(FileText(pidFile))).has_value(); });
    return static_cast<int>(ParseInt(Trim(FileText(pidFile))).value_or(0));
  }
};

}  // namespace

TEST(SimulatedBootTask, ClosingTheEmulatorEndsTheTaskAndASecondBootWorks) {
  BootRig rig;
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(Succeeded(rig.Start(qfBios)));
    ASSERT_TRUE(rig.SerialShows("VK-TASK-BOOT")) << FileText(rig.serial);
    EXPECT_EQ(rig.done, run - 1);  // the task waits while the emulator runs
    const int pid = rig.EmulatorPid();
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGTERM);  // what closing QEMU's window does
    ASSERT_TRUE(rig.h.PumpUntil([&] { return rig.done == run; }));
    EXPECT_EQ(rig.doneError, "");
  }
}

TEST(SimulatedBootTask, CancellingTheTaskEndsTheEmulator) {
  BootRig rig;
  ASSERT_TRUE(Succeeded(rig.Start(qfBios)));
  ASSERT_TRUE(rig.SerialShows("VK-TASK-BOOT")) << FileText(rig.serial);
  const int pid = rig.EmulatorPid();
  ASSERT_GT(pid, 0);
  rig.h.worker().CancelTasks(TaskKindBit(tkSimulatedBoot));
  EXPECT_EQ(rig.h.worker().QueuedTasks(), 0u);
  EXPECT_NE(::kill(pid, 0), 0);  // the emulator is gone
  EXPECT_EQ(rig.done, 0);        // a cancelled task does not signal its end
}

// An emulator that cannot start ends the task with its text.
TEST(SimulatedBootTask, AMissingEmulatorIsTheTasksError) {
  BootRig rig;
  ScopedEnv path("PATH", rig.dir.path());
  ASSERT_TRUE(Succeeded(rig.Start(qfUefi64)));
  ASSERT_TRUE(rig.h.PumpUntil([&] { return rig.done == 1; }));
  EXPECT_NE(rig.doneError.find("qemu-system-x86"), std::string::npos) << rig.doneError;
}

}  // namespace vk::test
