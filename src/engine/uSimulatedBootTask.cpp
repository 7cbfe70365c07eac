#include "engine/uSimulatedBootTask.h"

#include "bootmedia/uQemuClass.h"
#include "engine/uTaskParams.h"
#include "engine/uTaskThread.h"

namespace vk {

void RunSimulatedBoot(TTaskThread& task, TQemuClass& qemu) {
  const int disk = task.DiskNumber();
  if (disk < 0) {
    task.SetLastError("the simulated boot has no disk");
    return;
  }
  (void)qemu.BootDisk(disk, task.ParamsAs<TSimulatedBootParams>().Firmware,
                      task.CancelFlag.get());
  task.SetLastError(qemu.LastError);
}

}  // namespace vk
