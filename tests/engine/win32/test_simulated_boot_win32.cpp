// tkSimulatedBoot on Windows with the stand-in emulator packed as "myqemu.exe" into "Qemu.7z":
// closing the emulator's window ends the task without an error, a second boot reuses the
// unpacked emulator, and cancelling the task ends the emulator.
#include <windows.h>

#include <gtest/gtest.h>

#include "app/uAppConfig.h"
#include "bootmedia/uQemuClass.h"
#include "engine/MakeIsoTestSupport.h"
#include "engine/uTaskKinds.h"
#include "engine/uTaskParams.h"
#include "engine/uTaskThread.h"
#include "platform/FileSystem.h"
#include "platform/Window.h"
#include "support/TestSupport.h"
#include "support/media/BootToolTestSupport.h"
#include "support/media/SevenZipTestSupport.h"

namespace vk::test {

namespace {

// A program folder with 7-Zip and "Qemu.7z", and a worker (the ISO task's rig serves as that).
struct BootRig : IsoTaskRig {
  int done = 0;
  std::string doneError = "<none>";
  QemuWindowClass windowClass;

  BootRig() : IsoTaskRig(BootTool("vk_stub_tool")) {
    const std::string archive = config().BinDir + "Qemu.7z";
    MakeArchive(archive, {{"myqemu.exe", FileText(BootTool("vk_test_qemu"))}},
                config().Settings().componentArchivePassword);
    Record(archive);
    worker().Events.OnSimulatedBootDone = [this](TTaskThread&) {
      ++done;
      doneError = worker().LastError();
    };
    worker().SetRunning(true);
  }
  Status Start() {
    return worker().StartTask(tkSimulatedBoot, [](TTaskThread& task) {
      auto disk = std::make_shared<TDiskInfo>();
      disk->Number = 2;
      task.Disk = disk;
      task.ParamsAs<TSimulatedBootParams>().Firmware = qfUefi64;
    });
  }
  HWND Window() {
    HWND found = nullptr;
    PumpUntil([&] {
      found = static_cast<HWND>(platform::FindWindowByClass(windowClass.Name()));
      return found && platform::WindowTitle(found) == TQemuClass::WindowTitle();
    });
    return found;
  }
};

}  // namespace

TEST(SimulatedBootTaskWindows, ClosingTheWindowEndsTheTaskAndASecondBootReusesTheEmulator) {
  BootRig rig;
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(Succeeded(rig.Start()));
    HWND window = rig.Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(rig.done, run - 1);
    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.done == run; }));
    EXPECT_EQ(rig.doneError, "");
    // The emulator stays unpacked; the archive is not needed again.
    if (run == 1) {
      ASSERT_TRUE(platform::RemoveFile(rig.config().BinDir + "Qemu.7z").ok());
    }
  }
}

TEST(SimulatedBootTaskWindows, CancellingTheTaskEndsTheEmulator) {
  BootRig rig;
  ASSERT_TRUE(Succeeded(rig.Start()));
  HWND window = rig.Window();
  ASSERT_NE(window, nullptr);
  rig.worker().CancelTasks(TaskKindBit(tkSimulatedBoot));
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(rig.done, 0);
}

}  // namespace vk::test
