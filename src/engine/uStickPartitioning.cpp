#include "engine/uStickPartitioning.h"

#include <string>

#include "bootmedia/uFbinstClass.h"
#include "disk/uBooticeClass.h"
#include "disk/uDiskManager.h"
#include "disk/uGDiskClass.h"
#include "disk/uPartAssistClass.h"
#include "disk/uPartitionManager.h"
#include "engine/uMakeStickTexts.h"
#include "engine/uTaskThread.h"

namespace vk {

namespace {

constexpr uint8_t kMbrFat32 = 0x0B;
constexpr uint8_t kMbrFat32Hidden = 0x1B;

// Why the check of the stick's volumes before it is made anew may fail: whatever it finds, the
// steps after it replace the volumes.
constexpr const char* kVolumesReplaced = "the stick's volumes are replaced by the steps after it";

// Ends the build with a step's text; the attempt counts as failed, so the retry rules run.
bool Fail(TTaskThread& task, const std::string& text) {
  task.SetLastError(text);
  task.ParamsAs<TMakeStickParams>().Failed = true;
  return false;
}

// Ends the build with a text and without a retry: what failed would fail again the same way.
void Stop(TTaskThread& task, const std::string& text) {
  task.SetLastError(text);
  task.ParamsAs<TMakeStickParams>().Failed = false;
}

// The letter check: the partition tool lists the disk, and when it marks the first partition as
// having no drive letter the boot tool gives it one; the layout is read again after that. No
// failure of this check ends the build (an image disk, or Linux, has no drive letters at all).
void EnsureFirstPartitionLetter(const TMakeStickParts& parts, int number) {
  if (parts.partAssist.ReadFirstPartitionMark(number).value_or(false) &&
      parts.bootice.AssignLetter(number, 0)) {
    IgnoreFailure(parts.partitions.ReadDisk(number),
                  "the letter check never ends the build; the next step reads the layout again");
  }
}

// The stick's EFI partition as scheme 0 must leave it: an MBR partition of a FAT32 type.
bool EfiPartitionRight(TDiskManager& disks, int number) {
  std::optional<TPartitionInfo> efi = disks.FindEfiPartition(number);
  if (!efi || efi->LayoutStyle != psMbr) return false;
  return efi->MbrType == kMbrFat32 || efi->MbrType == kMbrFat32Hidden;
}

// The UD tool could not lock the disk (step C3).
void HandleLockFailure(TTaskThread& task, const TMakeStickParts& parts, int number) {
  TMakeStickParams& stick = task.ParamsAs<TMakeStickParams>();
  if (!stick.LockRetryFlag) {
    TQuestion question;
    question.Text = kTextStickLockQuestion;
    question.Buttons = qbYesNo;
    question.Default = qaYes;
    if (AskQuestion(parts.askQuestion, question) == qaYes) {
      if (!task.WaitDiskReady()) return;
      // A quick format gives the other program nothing left to scan; its result does not decide
      // anything, the next attempt starts from the beginning.
      IgnoreFailure(parts.disks.FormatFirstPartition(number, 0, ""),
                    "the next attempt starts from the beginning");
      if (!task.WaitDiskReady()) return;
      stick.LockRetryFlag = true;
      // No text: the end of the build marks the attempt failed, and the retry rules run it again
      // with the same settings.
      return;
    }
  }
  stick.LockRetryFlag = false;
  Stop(task, kTextStickLocked);
}

// The first partition is missing or shows no free space after the UD format (step C5).
void HandleMissingFirstPartition(TTaskThread& task) {
  TMakeStickParams& stick = task.ParamsAs<TMakeStickParams>();
  if (stick.UdRetryFlag) {
    stick.UdRetryFlag = false;
    Stop(task, kTextStickUdFailedHint);
    return;
  }
  // As with the lock: the end of the build marks the attempt failed, and the retry rules switch
  // the mode.
  stick.UdRetryFlag = true;
}

// How one pass of phase C ended: the build goes on with D, it ends here, or the EFI partition
// came out wrong on the first pass and the stick was restored for a second pass.
enum class TPassEnd { GoOn, End, Again };

TPassEnd UdToolPass(TTaskThread& task, const TMakeStickParts& parts, int pass) {
  constexpr TPassEnd kEnd = TPassEnd::End;
  TMakeStickParams& stick = task.ParamsAs<TMakeStickParams>();
  const int number = task.DiskNumber();

  // C1.
  task.ReportProgress(kTextStickChecking, 5, 5000, 10);
  IgnoreFailure(parts.partitions.CheckDiskVolumes(number), kVolumesReplaced);
  if (!task.WaitDiskReady()) return kEnd;
  // C2.
  task.ReportProgress(kTextStickPreparing, 10, 5000, 15);
  if (!task.PrepareDisk()) return kEnd;
  // C3.
  task.ReportProgress(kTextStickCreatingUd, 15, 5000, 20);
  parts.fbinst.LockFailed = false;
  if (Status made = parts.disks.MakeUdArea(number, stick.Mode == smZip, true, false,
                                           parts.sizes.UDSize);
      !made) {
    if (parts.fbinst.LockFailed) {
      HandleLockFailure(task, parts, number);
    } else {
      Fail(task, std::string(kTextStickUdFailed) + made.error().text);
    }
    return kEnd;
  }
  // C4.
  if (!task.WaitDiskReady()) return kEnd;
  // C5 decides by the layout: one of before the UD format would show a first partition that the
  // format may have taken away.
  if (Status read = parts.partitions.ReadDisk(number); !read) {
    Fail(task, read.error().text);
    return kEnd;
  }
  const TPartitionInfo* first = parts.partitions.Item(number, 0);
  if (!first || first->FreeBytes == 0) {
    HandleMissingFirstPartition(task);
    return kEnd;
  }

  if (stick.Efi) {
    // C6.
    task.ReportProgress(kTextStickCreatingEfi, 20, 15000, 25);
    const int64_t shrinkMiB = -static_cast<int64_t>(parts.sizes.EFISize);
    if (Status shrunk = parts.disks.ResizePartition(number, 0, shrinkMiB, rsRight); !shrunk) {
      Fail(task, std::string(kTextStickEfiFailed) + shrunk.error().text);
      return kEnd;
    }
    if (!task.WaitDiskReady()) return kEnd;
    EnsureFirstPartitionLetter(parts, number);
    if (!task.WaitDiskReady()) return kEnd;
    if (Status created = parts.disks.CreateEfiPartition(number); !created) {
      Fail(task, std::string(kTextStickEfiFailed) + created.error().text);
      return kEnd;
    }
    if (!task.WaitDiskReady()) return kEnd;
    // C7.
    if (!EfiPartitionRight(parts.disks, number)) {
      if (pass > 0) {
        Fail(task, kTextStickEfiFailedHint);
        return kEnd;
      }
      if (!RunRestoreStickSteps(task, parts.disks, parts.partitions)) return kEnd;
      if (!task.WaitDiskReady()) return kEnd;
      return TPassEnd::Again;
    }
  } else {
    // C6'.
    EnsureFirstPartitionLetter(parts, number);
  }

  // C8.
  if (stick.FileSystem != 0) {
    task.ReportProgress(kTextStickFormatting, 25, 5000, 30);
    if (Status formatted = parts.disks.FormatFirstPartition(number, stick.FileSystem, "");
        !formatted) {
      Fail(task, kTextStickFormatFailedHint);
      return kEnd;
    }
    if (!task.WaitDiskReady()) return kEnd;
  }
  return TPassEnd::GoOn;
}

}  // namespace

bool PartitionWithDiskTool(TTaskThread& task, const TMakeStickParts& parts) {
  const TMakeStickParams& stick = task.ParamsAs<TMakeStickParams>();
  const int number = task.DiskNumber();
  auto tool = [](const char* text, const std::string& toolText) {
    return std::string(text) + toolText;
  };

  // B1.
  task.ReportProgress(kTextStickChecking, 5, 5000, 10);
  IgnoreFailure(parts.partitions.CheckDiskVolumes(number), kVolumesReplaced);
  if (!task.WaitDiskReady()) return false;
  // B2.
  task.ReportProgress(kTextStickInitialising, 10, 5000, 15);
  if (Status wiped = parts.gdisk.WipeDisk(number); !wiped)
    return Fail(task, tool(kTextStickInitFailed, wiped.error().text));
  if (!task.WaitDiskReady()) return false;
  // B3.
  if (stick.Efi) {
    task.ReportProgress(kTextStickCreatingEfi, 15, 5000, 20);
    if (Status made = parts.gdisk.CreateEfi(number, static_cast<int>(parts.sizes.EFISize)); !made)
      return Fail(task, tool(kTextStickEfiFailed, made.error().text));
    if (!task.WaitDiskReady()) return false;
  }
  // B4: the partition that keeps the UD area's room at the start of the disk.
  task.ReportProgress(kTextStickCreatingData, 20, 15000, 25);
  if (Status made = parts.gdisk.CreatePartition(number, static_cast<int>(parts.sizes.UDSize), 0);
      !made)
    return Fail(task, tool(kTextStickData1Failed, made.error().text));
  if (!task.WaitDiskReady()) return false;
  // B5: the data partition over the rest.
  if (Status made = parts.gdisk.CreatePartition(number, 0, stick.FileSystem == 2 ? 2 : 0); !made)
    return Fail(task, tool(kTextStickData2Failed, made.error().text));
  if (!task.WaitDiskReady()) return false;
  // B7: the data partition (the second in disk order) becomes the first entry and active.
  Status ordered = parts.bootice.SetFirstPartition(number, 2);
  if (ordered) ordered = parts.bootice.Activate(number);
  if (!ordered) return Fail(task, tool(kTextStickData4Failed, ordered.error().text));
  if (!task.WaitDiskReady()) return false;
  // B8: the keeping partition goes; its room is the UD area's.
  if (Status deleted = parts.gdisk.DeletePartition(number, 0); !deleted)
    return Fail(task, tool(kTextStickData3Failed, deleted.error().text));
  if (!task.WaitDiskReady()) return false;
  // The format below finds the first partition in the layout, which must be the one of now.
  if (Status read = parts.partitions.ReadDisk(number); !read) return Fail(task, read.error().text);
  // B6, exFAT: formatted once the keeping partition is gone, when the data partition is the
  // disk's first partition. Before that the first partition is the keeping one, and formatting
  // "the first partition" would format the wrong one and leave the data partition FAT32.
  if (stick.FileSystem == 1) {
    if (!parts.disks.FormatFirstPartition(number, 1, "")) return Fail(task, kTextStickFormatFailed);
    if (!task.WaitDiskReady()) return false;
  }
  // B9.
  task.ReportProgress(kTextStickCreatingUd, 25, 5000, 30);
  if (Status made = parts.disks.MakeUdArea(number, stick.Mode == smZip, false, false, 0); !made)
    return Fail(task, tool(kTextStickUdFailed, made.error().text));
  if (!task.WaitDiskReady()) return false;
  // B10.
  EnsureFirstPartitionLetter(parts, number);
  // The phases after this one write by this layout.
  if (Status read = parts.partitions.ReadDisk(number); !read) return Fail(task, read.error().text);
  return task.WaitDiskReady();
}

bool PartitionWithUdTool(TTaskThread& task, const TMakeStickParts& parts) {
  for (int pass = 0; pass < 2; ++pass) {
    const TPassEnd end = UdToolPass(task, parts, pass);
    if (end != TPassEnd::Again) return end == TPassEnd::GoOn;
    // The stick was restored after a wrong EFI partition; a text the restore left (its clear
    // failed) belongs to that first pass, and the second pass decides the build.
    task.SetLastError("");
  }
  return false;
}

bool RunRestoreStickSteps(TTaskThread& task, TDiskManager& disks, TPartitionManager& partitions) {
  const int number = task.DiskNumber();
  task.ReportProgress(kTextStickChecking, 0, 5000, 10);
  IgnoreFailure(partitions.CheckDiskVolumes(number), kVolumesReplaced);
  if (!task.WaitDiskReady()) return false;
  task.ReportProgress(kTextStickPreparing, 10, 5000, 20);
  if (!task.PrepareDisk()) return false;
  task.ReportProgress(kTextStickRestoring, 20, 15000, 90);
  if (!disks.ClearStick(number)) task.SetLastError(kTextStickInitDiskError);
  if (!task.WaitDiskReady()) return false;
  task.ReportProgress(kTextStickFinalCheck, 90, 10000, 100);
  return task.PrepareDisk();
}

}  // namespace vk
