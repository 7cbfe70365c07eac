#include "engine/uRestoreStickTask.h"

#include <string>

#include "disk/uDiskManager.h"
#include "engine/uMakeStickTexts.h"
#include "engine/uStickPartitioning.h"
#include "engine/uTaskTexts.h"
#include "engine/uTaskThread.h"
#include "engine/uUpgradeStickTexts.h"
#include "platform/Strings.h"

namespace vk {

void RunRestoreStick(TTaskThread& task, TDiskManager& disks, TPartitionManager& partitions) {
  if (!task.Disk) {
    task.SetLastError(kTextStickNotChosen);
    return;
  }
  if (task.Disk->IsProtected()) {
    task.SetLastError(kTextStickDiskProtected);
    return;
  }
  const bool finished = RunRestoreStickSteps(task, disks, partitions);
  if (task.Terminated()) return;
  if (finished) {
    task.ReportProgress(kTextFinalStep, 100, 0, 0);
    return;
  }
  // The steps end without a text of their own when the stick stopped answering or could not be
  // prepared; the page must not show that as a restored stick.
  const std::string earlier = Trim(task.LastError());
  if (!disks.IsDiskPresent(task.DiskNumber())) {
    task.SetLastError(Trim(std::string(kTextStickUnusable) + earlier));
  } else if (earlier.empty()) {
    task.SetLastError(kTextRestoreUnfinished);
  }
}

}  // namespace vk
