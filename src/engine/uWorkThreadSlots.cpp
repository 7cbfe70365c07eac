// The disk manager's operation slots (TDiskOperations), bound to the worker's tool adapters. The
// adapters answer with Status and Result themselves (docs/tool-runner.md), so most slots are the
// adapter's method; the others only reorder arguments or combine two adapters.
#include <cstdint>
#include <functional>
#include <string>

#include "bootmedia/uFbinstClass.h"
#include "disk/uDiskManager.h"
#include "disk/uGDiskClass.h"
#include "disk/uPartAssistClass.h"
#include "disk/uPartitionManager.h"
#include "engine/uWorkThread.h"

namespace vk {

void TWorkThread::WireAdapterHooks() {
  TDiskOperations& ops = disks_->Operations;
  TFbinstClass& fb = *fbinst_;
  TPartAssistClass& pa = *partAssist_;
  TGDiskClass& gd = *gdisk_;
  TPartitionManager& pm = *partitions_;

  // The UD tool.
  ops.MakeUdArea = [&fb](int disk, bool zip, bool force, bool chs,
                         uint64_t extendedMiB) -> vk::Status {
    constexpr uint64_t kMiB = 1048576;
    // The adapter takes bytes; a MiB count whose bytes do not fit 64 bits is refused, not wrapped.
    if (extendedMiB > UINT64_MAX / kMiB)
      return MakeError(kErrInvalidParameter, "the extended store of " +
                                                 std::to_string(extendedMiB) +
                                                 " MiB is larger than a disk can be");
    return fb.Format(disk, zip, force, chs, extendedMiB * kMiB);
  };
  ops.GetUdSize = std::bind_front(&TFbinstClass::GetUdSize, &fb);
  ops.AddUdFile = [&fb](int disk, bool extended, const std::string& udName,
                        const std::string& source) {
    return fb.AddFile(disk, udName, source, extended);
  };
  ops.SetUdMenu = std::bind_front(&TFbinstClass::AddMenu, &fb);
  ops.ClearUdArea = [&fb](int disk) -> vk::Status {
    // A disk without a UD area has nothing to clear.
    if (Result<uint64_t> size = fb.GetUdSize(disk); !size && TFbinstClass::NoUdArea(size.error()))
      return vk::Status::Ok();
    return fb.Clear(disk);
  };
  ops.ClearStick = [&fb, &pa](int disk) -> vk::Status {
    // A stick without a UD area counts as cleared; one with an area has it removed first.
    Result<uint64_t> size = fb.GetUdSize(disk);
    const bool hasArea = size.ok() || !TFbinstClass::NoUdArea(size.error());
    if (hasArea) {
      if (vk::Status raw = fb.FormatRaw(disk); !raw) return raw;
    }
    return pa.InitDisk(disk);
  };

  // The partition tool, with the disk tool's delete-all as the fallback. The resize size stays
  // 64-bit MiB up to the adapter, which refuses what the tool's command line cannot take.
  ops.ResizePartition = std::bind_front(&TPartAssistClass::Resize, &pa);
  ops.DeletePartition = std::bind_front(&TPartAssistClass::Delete, &pa);
  ops.CreateEfiPartition = std::bind_front(&TPartAssistClass::CreateHiddenEfi, &pa);
  ops.DeleteAllPartitions = [&pa, &gd](int disk) -> vk::Status {
    if (pa.DeleteAll(disk)) return vk::Status::Ok();
    return gd.DeleteAll(disk);
  };
  ops.FormatVolume = [&pm](int disk, int index, int fileSystem, const std::string& label) {
    TPartitionInfo* entry = pm.Item(disk, index);
    if (!entry) return vk::Status(MakeError(kErrFileNotFound, "no such partition"));
    return pm.FormatPartitionVolume(*entry, fileSystem, label);
  };
  ops.FormatByPartitionTool = [&pm, &pa](int disk, int index, int fileSystem,
                                         const std::string& label) {
    TPartitionInfo* entry = pm.Item(disk, index);
    if (!entry) return vk::Status(MakeError(kErrFileNotFound, "no such partition"));
    Result<std::string> drive = pm.GetAccessPath(*entry, false);
    if (!drive) return vk::Status(drive.error());
    return pa.FormatPartition(*drive, fileSystem, label);
  };
  ops.CopyByPartitionTool = [&pa](int disk, int index, const std::string& source,
                                  const std::string& destination, uint32_t timeoutMs) {
    return pa.CopyToPartition(disk, index, timeoutMs, destination, source);
  };
  ops.ClearByPartitionTool = std::bind_front(&TPartAssistClass::ClearPartition, &pa);
}

}  // namespace vk
