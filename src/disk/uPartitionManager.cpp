#include "disk/uPartitionManager.h"

#include <algorithm>

#include "disk/uDriveLayout.h"
#include "disk/uPartitionNumbering.h"
#include "disk/uPartitionTypes.h"
#include "platform/Strings.h"

namespace vk {

namespace {

TPartitionInfo EntryOf(int number, const TPartitionLayout& layout) {
  TPartitionInfo e;
  e.DiskNumber = number;
  e.Layout = layout;
  return e;
}

// Appends the volumes of a dynamic disk to `disk`, skipping any whose start is there already,
// and sorts the appended ones by start. False when the system reported no volume.
bool AddDynamicVolumes(int number, TPartitionStyle style, std::vector<TPartitionInfo>& disk) {
  auto volumes = ReadDynamicVolumes(number, style);
  if (!volumes) return false;
  const size_t firstAdded = disk.size();
  for (const TPartitionLayout& v : *volumes) {
    if (v.PartitionLength == 0) continue;
    const bool known = std::any_of(disk.begin(), disk.end(), [&](const TPartitionInfo& e) {
      return e.Layout.StartingOffset == v.StartingOffset;
    });
    if (!known) disk.push_back(EntryOf(number, v));
  }
  std::stable_sort(disk.begin() + static_cast<std::ptrdiff_t>(firstAdded), disk.end(),
                   [](const TPartitionInfo& a, const TPartitionInfo& b) {
                     return a.Layout.StartingOffset < b.Layout.StartingOffset;
                   });
  return disk.size() > firstAdded;
}

}  // namespace

Status TPartitionManager::Fail(const Error& error) {
  lastError_ = error.text;
  return error;
}

Status TPartitionManager::ReadDisk(int number) {
  RemoveDisk(number);
  auto layout = ReadDriveLayout(number);
  if (!layout) return Fail(layout.error());

  std::vector<TPartitionInfo> disk;
  for (const TPartitionLayout& l : PartitionEntriesOf(*layout)) {
    // A dynamic disk's partitions are containers of the volume manager; its volumes are what
    // the user works with. Where the system cannot list them (Linux, image disks) the
    // partitions of the table are shown as they are rather than nothing at all.
    if (IsDynamicEntry(l) && AddDynamicVolumes(number, layout->PartitionStyle, disk)) break;
    disk.push_back(EntryOf(number, l));
  }
  NumberPartitions(disk);
  for (TPartitionInfo& e : disk) {
    entries_.push_back(std::make_unique<TPartitionInfo>(std::move(e)));
    FillVolumeFields(*entries_.back());
  }
  lastError_.clear();
  return Status::Ok();
}

int TPartitionManager::Count(int number) const {
  return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
                                        [&](const auto& e) { return e->DiskNumber == number; }));
}

TPartitionInfo* TPartitionManager::Item(int number, int index) {
  for (auto& e : entries_)
    if (e->DiskNumber == number && e->Index == index) return e.get();
  return nullptr;
}

const TPartitionInfo* TPartitionManager::Item(int number, int index) const {
  return const_cast<TPartitionManager*>(this)->Item(number, index);
}

TPartitionInfo* TPartitionManager::FindByLetter(std::string_view letter) {
  if (letter.empty()) return nullptr;
  for (auto& e : entries_)
    if (EqualsNoCase(e->DriveLetter, letter)) return e.get();
  return nullptr;
}

void TPartitionManager::RemoveDisk(int number) {
  for (auto& e : entries_)
    if (e->DiskNumber == number)
      IgnoreFailure(ReleaseTemporary(*e), "the disk is gone, and its places with it");
  std::erase_if(entries_, [&](const auto& e) { return e->DiskNumber == number; });
}

}  // namespace vk
