/*
 * Boots the task's disk in the emulator and leaves the outcome as the task's error text.
 */
#include "engine/uSimulatedBootTask.h"

#include "bootmedia/uQemuClass.h"
#include "engine/uTaskParams.h"
#include "engine/uTaskThread.h"

namespace vk {

void RunSimulatedBoot(TTaskThread& task, TQemuClass& qemu) {
  const int disk = task.DiskNumber();
  // Disk 0 passes; only negative numbers are refused.
  if (disk < 0) {
    task.SetLastError("the simulated boot has no disk");
    return;
  }
  Status booted =
      qemu.BootDisk(disk, task.ParamsAs<TSimulatedBootParams>().Firmware, task.CancelFlag.get());
  // Set on success too, as an empty text.
  task.SetLastError(booted ? std::string() : booted.error().text);
}

}  // namespace vk
