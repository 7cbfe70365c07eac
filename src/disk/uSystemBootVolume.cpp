#include "disk/uSystemBootVolume.h"

#include <optional>
#include <string>

#include "disk/uDiskManager.h"
#include "disk/uPartitionManager.h"
#include "platform/DiskSandbox.h"
#include "platform/PhysicalDisk.h"

namespace vk {

namespace {

// In the sandbox the disk that stands for the system's is named by its class, so the boot
// partition is that disk's and never one of another fixed image that happens to have an active
// partition. Fails when no disk has the class system, a system disk's table cannot be read, or
// no system disk has a boot partition.
Result<TPartitionInfo> SandboxBootPartition(TDiskManager& disks, TPartitionManager& partitions) {
  auto sandbox = platform::ActiveSandbox();
  if (!sandbox) return sandbox.error();
  std::string without;
  for (const TDiskRef& d : disks.Disks()) {
    if (!d->RunsSystem) continue;
    if (Status s = partitions.ReadDisk(d->Number); !s)
      return MakeError(s.error().code, "the partition table of the system disk " +
                                           std::to_string(d->Number) +
                                           " cannot be read: " + s.error().text);
    for (int i = 0; i < partitions.Count(d->Number); ++i) {
      const TPartitionInfo* p = partitions.Item(d->Number, i);
      if (p && p->IsBoot) return *p;
    }
    without += (without.empty() ? "" : ", ") + std::to_string(d->Number);
  }
  if (without.empty())
    return MakeError(kErrFileNotFound,
                     "the disk sandbox lists no disk of the class system, so there is no "
                     "system boot partition");
  return MakeError(kErrFileNotFound, "the system disk " + without +
                                         " has no boot partition (neither an active partition "
                                         "nor an EFI system partition)");
}

// On real disks the inventory's own rule decides (HoldsSystem, then RunsSystem, then any fixed
// disk); fails when no fixed disk has a boot partition.
Result<TPartitionInfo> RealBootPartition(TDiskManager& disks) {
  disks.ReadLayoutsAndMarkNew({});
  std::optional<TPartitionInfo> boot = disks.FindBootPartition();
  if (!boot)
    return MakeError(kErrFileNotFound,
                     "the partition that boots the system was not found (no fixed disk has an "
                     "active partition or an EFI system partition)");
  return *boot;
}

}  // namespace

Result<TSystemBootVolume> OpenSystemBootVolume() {
  TPartitionManager partitions;
  TDiskManager disks(partitions);
  // The boot partition lies on a fixed disk; reading the sticks' layouts would only cost time.
  disks.SetFilter(dfFixed);
  disks.Refresh();
  Result<TPartitionInfo> boot = platform::DiskSandboxActive()
                                    ? SandboxBootPartition(disks, partitions)
                                    : RealBootPartition(disks);
  if (!boot) return boot.error();

  auto access = TVolumeAccess::Open(*boot, TVolumeNeed::vnFiles, TVolumeUse::vuBootEntry);
  if (!access)
    return MakeError(access.error().code, "the system boot partition (partition " +
                                              std::to_string(boot->Index + 1) + " of disk " +
                                              std::to_string(boot->DiskNumber) +
                                              ") cannot be opened: " + access.error().text);
  TSystemBootVolume volume;
  volume.Partition = *boot;
  volume.Gpt = boot->LayoutStyle == psGpt;
  volume.Access = std::move(*access);
  return volume;
}

}  // namespace vk
