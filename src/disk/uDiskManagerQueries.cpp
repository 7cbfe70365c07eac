// The questions the stick pages and tasks ask about a disk's size and partitions: capacity for a
// new or upgraded stick, free space of the system volume, the EFI partition, the first
// partition's space and the partition that boots the running system.
#include <algorithm>

#include "disk/uDiskManager.h"
#include "disk/uPartitionManager.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/Strings.h"

namespace vk {

namespace {

constexpr uint64_t kMiB = 1048576;
constexpr uint64_t kGiB = 1024 * kMiB;

bool IsFat32Type(uint8_t type) { return type == 0x0B || type == 0x1B; }

// Purpose 3: can a new stick of `size` bytes hold the UD area and the EFI partition?
uint8_t NewStickCapacity(uint64_t size, const TBranchSizes& b) {
  if (size >= 4 * kGiB) return 0;
  if (size >= (b.UDSize + b.EFISize) * kMiB) return 1;
  if (size >= b.UDSize * kMiB) return 2;
  return 3;
}

// Purpose 4, with the stick's UD data size, EFI partition size and first partition's free space
// in bytes.
uint8_t UpgradeCapacity(uint64_t ud, uint64_t efi, uint64_t firstFree, const TBranchSizes& b) {
  const uint64_t efiWanted = b.EFISize * kMiB;
  if (ud < b.UDSize * kMiB) return 4;
  // 0.98 × EFISize in whole numbers: E × 100 ≥ 98 × EFISize.
  if (efi * 100 >= efiWanted * 98) return 0;
  if (efi > 0 ? efi + firstFree >= efiWanted : firstFree >= efiWanted) return 1;
  return 2;
}

}  // namespace

std::optional<TPartitionInfo> TDiskManager::Partition(int number, int index) {
  const TPartitionInfo* p = partitions_.Item(number, index);
  if (!p) return std::nullopt;
  return *p;
}

uint8_t TDiskManager::CheckCapacity(int number, uint8_t purpose, const TBranchSizes& branch) {
  TDiskRef disk = Find(number);
  if (!disk) return 3;
  if (purpose == cpNewStick) return NewStickCapacity(disk->Size, branch);
  if (purpose != cpUpgradeStick) return 3;
  // A stick whose UD area cannot be read was not made by this program: the same answer as a UD
  // area that is too small.
  Result<uint64_t> ud = GetUdSize(number);
  // Only a partition behind the data partition counts as the EFI partition here: on a stick
  // without one, the last resort of FindEfiPartition is the FAT32 data partition itself, whose
  // size would read as an EFI partition ready to be cleared.
  const std::optional<TPartitionInfo> found = FindEfiPartition(number);
  const uint64_t efi = found && found->Index >= 1 ? GetEfiSize(number).value_or(0) : 0;
  const uint64_t firstFree = GetFirstPartitionSpace(number).Free;
  return UpgradeCapacity(ud.ok() ? *ud : 0, efi, firstFree, branch);
}

bool TDiskManager::HasFreeSystemSpace(uint64_t bytes) const {
  // The system volume: the drive of the Windows folder; Linux has none and uses its root.
  std::string folder = platform::WindowsDirectory();
  if (folder.empty()) folder = "/";
  const std::string root = platform::DriveRootOf(folder);
  if (root.empty()) return false;
  auto space = platform::QuerySpace(root);
  if (!space) {
    Remember(space.error());
    return false;
  }
  return space->freeForCaller >= bytes;
}

std::optional<TPartitionInfo> TDiskManager::FindEfiPartition(int number) {
  const int count = partitions_.Count(number);
  // Entries by index; the partition manager numbers them 0 .. count-1 in order of start.
  std::vector<const TPartitionInfo*> parts;
  for (int i = 0; i < count; ++i)
    if (const TPartitionInfo* p = partitions_.Item(number, i)) parts.push_back(p);
  for (auto it = parts.rbegin(); it != parts.rend(); ++it)
    if (EqualsNoCase(Trim((*it)->VolumeLabel), "EFI") && IsFat32Type((*it)->MbrType)) return **it;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it)
    if (IsFat32Type((*it)->MbrType)) return **it;
  if (parts.size() >= 2) return Partition(number, 1);
  return std::nullopt;
}

std::optional<uint64_t> TDiskManager::GetEfiSize(int number) {
  std::optional<TPartitionInfo> efi = FindEfiPartition(number);
  if (!efi) return std::nullopt;
  // The whole 64-bit size: an EFI partition of 4 GiB or more must not read as a small one.
  return efi->TotalBytes ? efi->TotalBytes : efi->Length;
}

TPartitionSpace TDiskManager::GetFirstPartitionSpace(int number) {
  std::optional<TPartitionInfo> first = Partition(number, 0);
  if (!first) return {};
  return TPartitionSpace{first->UsedBytes, first->TotalBytes, first->FreeBytes};
}

std::optional<TPartitionInfo> TDiskManager::FindBootPartition() {
  const std::vector<TDiskRef> disks = Disks();
  // Pass 1: the disks the BCD reader marked as holding the boot manager; pass 2: the disks that
  // hold the running system (before the BCD reader has looked, the boot partition is most likely
  // there); pass 3: any fixed disk.
  for (int pass = 1; pass <= 3; ++pass) {
    for (const TDiskRef& d : disks) {
      if (d->DiskClass != dcFixed) continue;
      if (pass == 1 && !d->HoldsSystem) continue;
      if (pass == 2 && !d->RunsSystem) continue;
      const int count = partitions_.Count(d->Number);
      for (int i = 0; i < count; ++i) {
        TPartitionInfo* p = partitions_.Item(d->Number, i);
        if (!p || !p->IsBoot) continue;
        if (d->HoldsSystem && d->BootStyle != kBootStyleUndetermined)
          p->Style = static_cast<uint32_t>(d->BootStyle);
        return *p;
      }
    }
  }
  return std::nullopt;
}

int TDiskManager::BootDiskNumber() {
  std::optional<TPartitionInfo> boot = FindBootPartition();
  return boot ? boot->DiskNumber : -1;
}

}  // namespace vk
