// The inventory itself: scanning the disks, the list and its lookups, and the presence and busy
// tests. The questions about a disk's partitions, the file operations on stick partitions and
// the operation slots live in the other uDiskManager*.cpp files.
#include "disk/uDiskManager.h"

#include <algorithm>

#include "disk/uPartitionManager.h"
#include "platform/PhysicalDisk.h"
#include "platform/Strings.h"

namespace vk {

namespace {

std::string NameOf(const platform::DiskDescription& d) {
  return Trim(Trim(d.vendor) + " " + Trim(d.product));
}

bool PassesFilter(const TDiskInfo& disk, uint8_t filter) {
  switch (filter) {
    case dfFixed:
      return disk.DiskClass == dcFixed;
    case dfRemovable:
      // The removable list is the list of stick targets, which never shows the disk the system
      // or the program runs from.
      return disk.IsStickCandidate();
    default:
      return true;
  }
}

std::shared_ptr<TDiskInfo> EntryOf(const platform::DiskDescription& d) {
  auto e = std::make_shared<TDiskInfo>();
  e->Number = d.number;
  e->Name = NameOf(d);
  e->DiskClass = d.removable || d.bus == platform::DiskBus::Usb ? dcRemovable : dcFixed;
  e->Size = d.size;
  e->BootStyle = kBootStyleUndetermined;
  e->SectorSize = d.sectorSize;
  e->RunsSystem = d.holdsSystem ? 1 : 0;
  e->RunsProgram = d.holdsProgram ? 1 : 0;
  e->IsImage = d.isImage ? 1 : 0;
  e->DevicePath = d.devicePath;
  return e;
}

std::string KeyText(const TDiskInfo& d) { return std::to_string(d.Number) + d.Name; }

}  // namespace

TDiskManager::TDiskManager(TPartitionManager& partitions) : partitions_(partitions) {}

void TDiskManager::Remember(const Error& error) const {
  lastError_.With([&](std::string& t) { t = error.text; });
}

Status TDiskManager::Fail(Error error) const {
  Remember(error);
  return error;
}

std::string TDiskManager::LastError() const { return lastError_.Copy(); }

bool TDiskManager::Refresh() {
  // The system is asked without the lock held: a slow drive must not keep the pages waiting.
  const uint8_t filter = Filter();
  std::vector<std::shared_ptr<TDiskInfo>> found;
  for (const platform::DiskDescription& d : platform::ListPhysicalDisks()) {
    auto entry = EntryOf(d);
    if (PassesFilter(*entry, filter)) found.push_back(std::move(entry));
  }

  // The drive roots the partition manager collected belong to the old list of disks.
  partitions_.ClearDriveRoots();
  std::vector<int32_t> gone;
  state_.With([&](State& s) {
    bool changed = s.disks.size() != found.size();
    for (size_t i = 0; !changed && i < found.size(); ++i)
      changed = !EqualsNoCase(KeyText(*s.disks[i]), KeyText(*found[i]));
    for (const auto& old : s.disks) {
      const bool kept = std::any_of(found.begin(), found.end(),
                                    [&](const auto& e) { return e->Number == old->Number; });
      if (!kept) gone.push_back(old->Number);
    }
    s.disks = std::move(found);
    s.changed = changed;
    return 0;
  });
  // A disk that is gone must not leave partitions behind that a later question would find.
  for (int32_t number : gone) partitions_.RemoveDisk(number);
  return Count() > 0;
}

void TDiskManager::ReadLayoutsAndMarkNew(const std::vector<int32_t>& before) {
  for (int32_t number : Numbers()) {
    IgnoreFailure(partitions_.ReadDisk(number),
                  "a disk whose layout cannot be read is still listed; it just has no partitions");
  }
  if (before.empty()) return;
  state_.With([&](State& s) {
    for (auto& e : s.disks) {
      const bool isNew = std::find(before.begin(), before.end(), e->Number) == before.end();
      if (e->IsNew == (isNew ? 1 : 0)) continue;
      // Published entries never change: a holder keeps the record it was given.
      auto copy = std::make_shared<TDiskInfo>(*e);
      copy->IsNew = isNew ? 1 : 0;
      e = std::move(copy);
    }
    return 0;
  });
}

uint8_t TDiskManager::Filter() const {
  return state_.With([](const State& s) { return s.filter; });
}

void TDiskManager::SetFilter(uint8_t filter) {
  state_.With([&](State& s) { s.filter = filter; });
}

bool TDiskManager::Changed() const {
  return state_.With([](const State& s) { return s.changed; });
}

int TDiskManager::Count() const {
  return state_.With([](const State& s) { return static_cast<int>(s.disks.size()); });
}

std::vector<TDiskRef> TDiskManager::Disks() const {
  return state_.With([](const State& s) {
    return std::vector<TDiskRef>(s.disks.begin(), s.disks.end());
  });
}

std::vector<int32_t> TDiskManager::Numbers() const {
  return state_.With([](const State& s) {
    std::vector<int32_t> numbers;
    for (const auto& e : s.disks) numbers.push_back(e->Number);
    return numbers;
  });
}

TDiskRef TDiskManager::Find(int number) const {
  return state_.With([&](const State& s) -> TDiskRef {
    for (const auto& e : s.disks)
      if (e->Number == number) return e;
    return nullptr;
  });
}

bool TDiskManager::HasDisk(int number) const { return Find(number) != nullptr; }

std::vector<TDiskRef> TDiskManager::StickCandidates() const {
  std::vector<TDiskRef> sticks;
  for (const TDiskRef& d : Disks())
    if (d->IsStickCandidate()) sticks.push_back(d);
  return sticks;
}

bool TDiskManager::MarkBootManagerDisk(int number, int32_t bootStyle) {
  return state_.With([&](State& s) {
    for (auto& e : s.disks) {
      if (e->Number != number) continue;
      auto copy = std::make_shared<TDiskInfo>(*e);
      copy->HoldsSystem = 1;
      copy->BootStyle = bootStyle;
      e = std::move(copy);
      return true;
    }
    return false;
  });
}

bool TDiskManager::IsDiskBusy(int number) const {
  if (!HasDisk(number)) return true;
  return platform::IsDiskHeldElsewhere(number);
}

bool TDiskManager::IsDiskPresent(int number) const {
  auto d = platform::DescribePhysicalDisk(number);
  return d.ok() && d->size > 0;
}

}  // namespace vk
