// File work on the partitions of a stick (copying into a partition, clearing the EFI partition)
// and the letters of the EFI and boot partitions. Files go through the partition manager's
// volume access, which reaches a volume through its letter, the project's own FAT code or a
// temporary letter or mount; the partition tool is the fallback where none of these works.
#include "disk/uDiskManager.h"
#include "disk/uPartitionManager.h"
#include "disk/uVolumeAccess.h"
#include "platform/FileSystem.h"

namespace vk {

namespace {

// True when the last part of `path` has an extension ("EFI\boot\bootx64.efi").
bool HasExtension(const std::string& path) {
  const size_t part = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  return dot != std::string::npos && (part == std::string::npos || dot > part) &&
         dot + 1 < path.size();
}

// Runs `work` on the entry's volume and ends the access, reporting the first failure.
template <class Work>
Status OnVolume(TPartitionManager& partitions, const TPartitionInfo& entry, Work work) {
  auto access = partitions.OpenVolume(entry, TVolumeNeed::vnFiles);
  if (!access) return access.error();
  Status done = work(**access);
  Status released = (*access)->Release();
  if (!done) return done;
  return released;
}

}  // namespace

Status TDiskManager::CopyToStickPartition(int number, int index, const std::string& source,
                                          const std::string& destination, uint32_t timeoutMs) {
  // The partition tool is the fallback when the volume cannot be reached, so the check must come
  // first: a disk that runs the system or the program is refused before anything runs.
  if (Status s = CheckStickSlot(number, true, "CopyToStickPartition"); !s) return s;
  std::optional<TPartitionInfo> target =
      index < 0 ? FindEfiPartition(number) : Partition(number, index);
  if (!target)
    return Fail(MakeError(kErrFileNotFound, "CopyToStickPartition: disk " +
                                                std::to_string(number) + " has no partition " +
                                                (index < 0 ? "for EFI" : std::to_string(index))));
  // A named file target: the source is one file and the destination names the file itself.
  const bool toFile =
      !destination.empty() && platform::FileExists(source) && HasExtension(destination);
  Status copied = OnVolume(partitions_, *target, [&](TVolumeAccess& volume) {
    return toFile ? volume.CopyFileTo(source, destination) : volume.CopyInto(source, destination);
  });
  if (copied) return Status::Ok();
  if (!Operations.CopyByPartitionTool) return Fail(copied.error());
  Status byTool =
      Operations.CopyByPartitionTool(number, target->Index, source, destination, timeoutMs);
  if (!byTool) return Fail(byTool.error());
  return Status::Ok();
}

Status TDiskManager::ClearEfiFiles(int number) {
  if (Status s = CheckStickSlot(number, true, "ClearEfiFiles"); !s) return s;
  std::optional<TPartitionInfo> efi = FindEfiPartition(number);
  if (!efi)
    return Fail(MakeError(kErrFileNotFound, "ClearEfiFiles: disk " + std::to_string(number) +
                                                " has no EFI partition"));
  Status cleared =
      OnVolume(partitions_, *efi, [](TVolumeAccess& volume) { return volume.ClearAll(); });
  if (cleared) return Status::Ok();
  if (!Operations.ClearByPartitionTool) return Fail(cleared.error());
  Status byTool = Operations.ClearByPartitionTool(number, efi->Index);
  if (!byTool) return Fail(byTool.error());
  return Status::Ok();
}

Status TDiskManager::ReleaseEfiLetter(int number) {
  if (!HasDisk(number))
    return Fail(MakeError(kErrFileNotFound, "ReleaseEfiLetter: disk " + std::to_string(number) +
                                                " is not listed"));
  if (Status s = ReadLayout(number); !s) return s;
  std::optional<TPartitionInfo> efi = FindEfiPartition(number);
  if (!efi)
    return Fail(MakeError(kErrFileNotFound, "ReleaseEfiLetter: disk " + std::to_string(number) +
                                                " has no EFI partition"));
  TPartitionInfo* entry = partitions_.Item(number, efi->Index);
  if (!entry || entry->DriveLetter.empty()) return Status::Ok();
  if (Status s = partitions_.RemoveLetter(*entry); !s) return Fail(s.error());
  return Status::Ok();
}

Result<std::string> TDiskManager::MountBootPartition(bool mount) {
  std::optional<TPartitionInfo> boot = FindBootPartition();
  if (!boot)
    return Fail(MakeError(kErrFileNotFound, "the partition that boots the system was not found"))
        .error();
  TPartitionInfo* entry = partitions_.Item(boot->DiskNumber, boot->Index);
  if (!entry) return Fail(MakeError(kErrFileNotFound, "the boot partition is gone")).error();
  if (!mount && entry->DriveLetter.empty()) return std::string();
  Result<std::string> path = partitions_.GetAccessPath(*entry, mount);
  if (!path) return Fail(path.error()).error();
  return mount ? path : Result<std::string>(entry->DriveLetter);
}

}  // namespace vk
