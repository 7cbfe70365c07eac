#include "engine/uUpgradeStickTask.h"

#include <algorithm>
#include <string>

#include "app/uAppConfig.h"
#include "disk/uDataPartitionCheck.h"
#include "disk/uDiskIdentity.h"
#include "disk/uPartAssistClass.h"
#include "disk/uPartitionManager.h"
#include "engine/uMakeStickTexts.h"
#include "engine/uStickWriter.h"
#include "engine/uTaskParams.h"
#include "engine/uTaskThread.h"
#include "engine/uUpgradeStickTexts.h"
#include "platform/Strings.h"

namespace vk {

namespace {

constexpr uint64_t kMiB = 1048576;
constexpr uint64_t kSector = 512;
constexpr uint64_t kAlignSectors = 2048;
// An MBR addresses 2^32 sectors; the partition tool never extends beyond them.
constexpr uint64_t kMbrSectors = uint64_t{1} << 32;

// Ends the upgrade with a text; the stick is still there, so the attempt counts as failed.
bool Fail(TTaskThread& task, const std::string& text) {
  task.SetLastError(text);
  task.ParamsAs<TUpgradeStickParams>().Failed = true;
  return false;
}

// The EFI partition of the stick and its size; none (0) when the inventory's answer is the data
// partition itself. The inventory's last resorts name any FAT32 partition, and on a stick without
// an EFI partition that is the data partition: clearing "the EFI partition" there would delete
// the user's files.
uint64_t EfiBytes(TDiskManager& disks, int number) {
  const std::optional<TPartitionInfo> efi = disks.FindEfiPartition(number);
  if (!efi || efi->Index < 1) return 0;
  return disks.GetEfiSize(number).value_or(0);
}

bool EfiBigEnough(uint64_t efiBytes, const TBranchSizes& sizes) {
  // 0.98 × EFISize in whole numbers.
  return efiBytes * 100 >= sizes.EFISize * kMiB * 98;
}

// A. False when the upgrade ends here.
bool Start(TTaskThread& task, const TMakeStickParts& parts) {
  IgnoreFailure(parts.config.ClearTempDir(),
                "the archives' files overwrite what is left of an earlier task");
  task.ReportProgress(kTextStickInit, 0, 1000, 5);
  if (!parts.config.CheckComponents()) {
    task.SetLastError(kTextStickFilesCorrupt);
    return false;
  }
  return true;
}

// The read-only checks before the first change. False, with a text that says nothing was
// changed, when the upgrade must not touch the stick.
bool CheckBeforeChange(TTaskThread& task, const TMakeStickParts& parts) {
  const TUpgradeStickParams& upgrade = task.ParamsAs<TUpgradeStickParams>();
  const int number = task.DiskNumber();
  task.ReportProgress(kTextUpgradeCheckingData, 5, 5000, 10);
  // Every check below goes by the layout; one of before would check other sectors.
  if (Status read = parts.partitions.ReadDisk(number); !read) {
    task.SetLastError(std::string(kTextUpgradeDataUncheckable) + "\r\n" + read.error().text);
    return false;
  }
  // A stick the program did not make has no UD area to renew (the confirmation's answer 4; the
  // task may be started without it).
  Result<uint64_t> ud = parts.disks.GetUdSize(number);
  const TPartitionInfo* data = parts.partitions.Item(number, 0);
  if (!ud || *ud < parts.sizes.UDSize * kMiB || !data) {
    task.SetLastError(kTextUpgradeNotMade);
    return false;
  }
  // The user's files must be sound before anything moves around them.
  Result<TVolumeVerdict> verdict = CheckVolumeReadOnly(*data);
  if (!verdict) {
    task.SetLastError(std::string(kTextUpgradeDataUncheckable) + "\r\n" + verdict.error().text);
    return false;
  }
  if (!verdict->Clean) {
    task.SetLastError(std::string(kTextUpgradeDataNeedsRepair) + "\r\n" + verdict->Findings);
    return false;
  }
  // A new EFI partition is cut from the data partition's end: the clusters there must be free,
  // or the shrink would fail half-way, after the UD area was cleared.
  const uint64_t efiBytes = EfiBytes(parts.disks, number);
  if (!upgrade.Efi || EfiBigEnough(efiBytes, parts.sizes)) return true;
  const uint64_t start = data->Start / kSector;
  const uint64_t sectors = data->Length / kSector;
  uint64_t limit = std::min(task.Disk->Size / kSector, kMbrSectors);
  if (efiBytes == 0) {
    // Nothing is deleted: the data partition can grow up to the next partition only.
    for (int i = 1; i < parts.partitions.Count(number); ++i)
      if (const TPartitionInfo* next = parts.partitions.Item(number, i))
        if (next->Start / kSector >= start + sectors) limit = std::min(limit, next->Start / kSector);
  }
  const uint64_t after = DataSectorsAfterCarving(start, sectors, limit, parts.sizes.EFISize);
  if (Status shrink = CheckFatShrink(*data, after); !shrink) {
    task.SetLastError(std::string(kTextUpgradeNoRoomForEfi) + "\r\n" + shrink.error().text);
    return false;
  }
  return true;
}

// Steps 1 to 3. False when the upgrade ends here.
bool RenewAreas(TTaskThread& task, const TMakeStickParts& parts) {
  const TUpgradeStickParams& upgrade = task.ParamsAs<TUpgradeStickParams>();
  const int number = task.DiskNumber();
  // 1.
  task.ReportProgress(kTextUpgradeClearingUd, 10, 5000, 15);
  if (Status cleared = parts.disks.ClearUdArea(number); !cleared)
    return Fail(task, std::string(kTextUpgradeClearUdFailed) + cleared.error().text);
  // 2.
  if (!task.WaitDiskReady()) return false;
  // Which partition is the EFI partition is decided by this layout: the data partition must
  // never be taken for it.
  if (Status read = parts.partitions.ReadDisk(number); !read) return Fail(task, read.error().text);
  const uint64_t efiBytes = EfiBytes(parts.disks, number);
  // 3a.
  if (EfiBigEnough(efiBytes, parts.sizes)) {
    task.ReportProgress(kTextUpgradeClearingEfi, 15, 10000, 30);
    if (!parts.disks.ClearEfiFiles(number)) return Fail(task, kTextUpgradeClearEfiFailed);
    return task.WaitDiskReady();
  }
  // 3b.
  if (!upgrade.Efi) return true;
  // 3c.
  task.ReportProgress(kTextStickCreatingEfi, 15, 15000, 30);
  auto failed = [&](const Status& step) {
    return Fail(task, std::string(kTextStickEfiFailed) + step.error().text);
  };
  if (efiBytes > 0) {
    for (int i = parts.partitions.Count(number) - 1; i >= 1; --i)
      if (Status deleted = parts.disks.DeletePartition(number, i); !deleted) return failed(deleted);
    if (!task.WaitDiskReady()) return false;
    if (Status read = parts.partitions.ReadDisk(number); !read) return Fail(task, read.error().text);
  }
  // The extend may find no free space to take; the step goes on without it.
  if (parts.disks.ResizePartition(number, 0, 0, rsRight)) {
    if (!task.WaitDiskReady()) return false;
  }
  const int64_t shrinkMiB = -static_cast<int64_t>(parts.sizes.EFISize);
  if (Status shrunk = parts.disks.ResizePartition(number, 0, shrinkMiB, rsRight); !shrunk)
    return failed(shrunk);
  if (!task.WaitDiskReady()) return false;
  if (Status created = parts.disks.CreateEfiPartition(number); !created) return failed(created);
  return task.WaitDiskReady();
}

}  // namespace

uint64_t DataSectorsAfterCarving(uint64_t start, uint64_t sectors, uint64_t limit,
                                 uint64_t efiMiB) {
  uint64_t grown = sectors;
  const uint64_t end = start + sectors;
  if (limit > end) {
    const uint64_t alignedEnd = limit / kAlignSectors * kAlignSectors;
    if (alignedEnd > end) grown = alignedEnd - start;
  }
  const uint64_t cut = efiMiB * kMiB / kSector;
  if (cut >= grown) return 0;
  const uint64_t newEnd = (start + grown - cut) / kAlignSectors * kAlignSectors;
  return newEnd > start ? newEnd - start : 0;
}

void RunUpgradeStick(TTaskThread& task, const TMakeStickParts& parts) {
  TUpgradeStickParams& upgrade = task.ParamsAs<TUpgradeStickParams>();
  if (!StickDiskUsable(task, parts, upgrade.Identity)) return;
  if (!Start(task, parts) || task.Terminated()) return;
  if (!SameDiskAsChosen(task, parts, *upgrade.Identity)) return;
  if (!CheckBeforeChange(task, parts) || task.Terminated()) return;
  if (!RenewAreas(task, parts)) return;
  // D, E, F and G, as for a new stick; F moves only the program's own folders and never
  // formats the data partition.
  TStickWriter writer(task, parts);
  if (!writer.WriteUdArea()) return WriterPhaseEnded(task, parts);
  if (!writer.WriteEfiPartition()) return WriterPhaseEnded(task, parts);
  writer.WriteDataPartition();
  FinishStickWriting(task, parts, writer, upgrade.Verify);
}

}  // namespace vk
