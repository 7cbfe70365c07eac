#include "engine/uMakeStickTask.h"

#include <cstdio>
#include <string>

#include "app/uAppConfig.h"
#include "disk/uBooticeClass.h"
#include "disk/uDiskIdentity.h"
#include "disk/uPartAssistClass.h"
#include "disk/uPartitionManager.h"
#include "engine/uMakeStickTexts.h"
#include "engine/uStickPartitioning.h"
#include "engine/uStickWriter.h"
#include "engine/uTaskParams.h"
#include "engine/uTaskTexts.h"
#include "engine/uTaskThread.h"
#include "platform/Strings.h"

namespace vk {

namespace {

// A. False when the build ends here.
bool Start(TTaskThread& task, const TMakeStickParts& parts) {
  const TMakeStickParams& stick = task.ParamsAs<TMakeStickParams>();
  IgnoreFailure(parts.config.ClearTempDir(),
                "the archives' files overwrite what is left of an earlier task");
  if (stick.RetryCount > 0) {
    char text[256];
    std::snprintf(text, sizeof text, kTextStickRetry, static_cast<int>(stick.RetryCount));
    task.ReportProgress(text, 0, 5000, 5);
    if (task.WaitCancelled(5000)) return false;
    return true;
  }
  task.ReportProgress(kTextStickInit, 0, 1000, 5);
  if (!parts.config.CheckComponents()) {
    // A retry cannot repair the component files: the attempt ends without one.
    task.SetLastError(kTextStickFilesCorrupt);
    return false;
  }
  return true;
}

// B or C, D, E, F and G, after the identity check.
void Build(TTaskThread& task, const TMakeStickParts& parts) {
  const TMakeStickParams& stick = task.ParamsAs<TMakeStickParams>();
  if (stick.Scheme == 1) {
    if (!PartitionWithDiskTool(task, parts)) return;
  } else if (stick.Scheme == 0) {
    if (!PartitionWithUdTool(task, parts)) return;
  }
  TStickWriter writer(task, parts);
  if (!writer.WriteUdArea()) return WriterPhaseEnded(task, parts);
  if (!writer.WriteEfiPartition()) return WriterPhaseEnded(task, parts);
  writer.WriteDataPartition();
  FinishStickWriting(task, parts, writer, stick.Verify);
}

}  // namespace

void WriterPhaseEnded(TTaskThread& task, const TMakeStickParts& parts) {
  TStickBuildEnd* end = task.StickBuildEnd();
  if (!end || Trim(task.LastError()).empty()) return;
  end->Failed = true;
  if (parts.partAssist.TimedOut) end->TimedOut = true;
}

bool SameDiskAsChosen(TTaskThread& task, const TMakeStickParts& parts,
                      const TDiskIdentity& chosen) {
  const int number = task.DiskNumber();
  Result<TDiskIdentity> now = ReadDiskIdentity(number);
  if (!now) {
    // A stick that is gone is the end handling's case ("U盘当前不可使用…"); one that is there but
    // cannot be read must not be written either.
    if (parts.disks.IsDiskPresent(number))
      task.SetLastError(std::string(kTextStickDiskUnreadable) + " " + now.error().text);
    return false;
  }
  if (!(*now == chosen)) {
    task.SetLastError(kTextStickDiskChanged);
    return false;
  }
  return true;
}

void FinishStickWriting(TTaskThread& task, const TMakeStickParts& parts, TStickWriter& writer,
                        bool verify) {
  TStickBuildEnd* end = task.StickBuildEnd();
  const int number = task.DiskNumber();
  if (!task.WaitDiskReady()) return;
  if (!Trim(task.LastError()).empty() && end) {
    end->Failed = true;
    if (parts.partAssist.TimedOut) end->TimedOut = true;
  }
  IgnoreFailure(parts.disks.ReleaseEfiLetter(number),
                "a letter left on the EFI partition only shows it among the drives");
  if (parts.partAssist.ReadFirstPartitionMark(number).value_or(false) &&
      parts.bootice.AssignLetter(number, 0))
    IgnoreFailure(parts.partitions.ReadDisk(number), "the read-back reads the layout again");
  if (!task.WaitDiskReady()) return;
  // The final step is announced only when nothing is left to check, so that a build whose files
  // do not read back never counts as finished.
  if (verify && Trim(task.LastError()).empty()) {
    task.ReportProgress(kTextStickVerifying, 99, 60000, 100);
    if (Status read = writer.VerifyReadBack(); !read) {
      // The stick is written; a second build would write the same again. The text names the
      // file that differs, and the build ends failed without a retry.
      task.SetLastError(read.error().text);
      if (end) end->Failed = false;
      return;
    }
  }
  task.ReportProgress(kTextFinalStep, 100, 0, 0);
}

bool StickDiskUsable(TTaskThread& task, const TMakeStickParts& parts,
                     std::optional<TDiskIdentity>& identity) {
  if (!task.Disk) {
    task.SetLastError(kTextStickNotChosen);
    return false;
  }
  if (task.Disk->IsProtected()) {
    task.SetLastError(kTextStickDiskProtected);
    return false;
  }
  // A caller that chose no identity gets the disk as it is at the start.
  if (!identity) {
    Result<TDiskIdentity> now = ReadDiskIdentity(task.DiskNumber());
    if (!now) {
      if (parts.disks.IsDiskPresent(task.DiskNumber()))
        task.SetLastError(std::string(kTextStickDiskUnreadable) + " " + now.error().text);
      return false;
    }
    identity = *now;
  }
  return true;
}

void RunMakeStick(TTaskThread& task, const TMakeStickParts& parts) {
  TMakeStickParams& stick = task.ParamsAs<TMakeStickParams>();
  if (!StickDiskUsable(task, parts, stick.Identity)) return;
  if (!Start(task, parts) || task.Terminated()) return;
  if (!SameDiskAsChosen(task, parts, *stick.Identity)) return;
  Build(task, parts);
  // From here on the disk carries what this build wrote (a new disk signature among it). A
  // retry compares with the disk as this attempt left it, so that only a disk swapped between
  // the attempts stops it.
  if (Result<TDiskIdentity> now = ReadDiskIdentity(task.DiskNumber())) stick.Identity = *now;
}

TBranchSizes SelectedBranchSizes(const TAppConfig& config) {
  return TBranchSizes{config.Settings().stickUdSizeMiB, config.Settings().stickEfiSizeMiB};
}

}  // namespace vk
