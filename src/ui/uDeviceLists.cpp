/*
 * Turns the result of a disk scan into the display lines and preselected entries of the two lists.
 * One pass over the disks sends lettered partitions of fixed disks to one list and stick
 * candidates to the other, keeping the scan's order. Selections are indexes into the lists being
 * built, not into the scan.
 */
#include "ui/uDeviceLists.h"

#include <cctype>

#include "app/uFormatFunctions.h"
#include "ui/uUiTexts.h"

namespace vk::ui {
namespace {

// Ignores ASCII case, so "c:" matches "C:". An empty text matches nothing, not even another empty
// one, so an unknown Windows drive selects no partition.
bool SameLetter(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty() || a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace

std::string DeviceListLine(const TDiskInfo& disk, const std::vector<std::string>& letters) {
  std::string joined;
  for (const std::string& l : letters) joined += (joined.empty() ? "" : ",") + l;
  return "(hd" + std::to_string(disk.Number) + ")" + (joined.empty() ? "" : " " + joined) + " " +
         disk.Name + " (" + FormatSize(static_cast<int64_t>(disk.Size)) + ")";
}

std::string PartitionListLine(const TPartitionInfo& p) {
  return p.DriveLetter + " | " + (p.VolumeLabel.empty() ? texts::kLocalDisk : p.VolumeLabel) +
         " | " + p.FileSystem + " | " + texts::kFreeSpace +
         FormatSize(static_cast<int64_t>(p.FreeBytes));
}

TDeviceLists FillDeviceLists(const std::vector<TDiskRef>& disks,
                             const std::vector<std::vector<TPartitionInfo>>& partitionsOf,
                             const std::string& windowsDrive, uint8_t peVersion) {
  TDeviceLists out;
  int newDevice = -1;
  for (size_t i = 0; i < disks.size(); ++i) {
    const TDiskRef& d = disks[i];
    // Null references are skipped along with the disks of size 0.
    if (!d || d->Size == 0) continue;
    const std::vector<TPartitionInfo> none;
    // Partitions belong to the disk at the same index; a disk beyond the end of the shorter list
    // counts as having none.
    const auto& parts = i < partitionsOf.size() ? partitionsOf[i] : none;
    if (d->DiskClass == dcFixed) {
      for (const TPartitionInfo& p : parts) {
        if (p.DriveLetter.empty()) continue;
        // The size before the push is the index this entry is about to get.
        if (SameLetter(p.DriveLetter, windowsDrive))
          out.selectedPartition = static_cast<int>(out.partitions.size());
        out.partitions.push_back({PartitionListLine(p), p});
      }
    } else if (d->IsStickCandidate()) {
      std::vector<std::string> letters;
      for (const TPartitionInfo& p : parts) {
        if (!p.DriveLetter.empty()) letters.push_back(p.DriveLetter);
      }
      // With several new sticks the last one wins.
      if (d->IsNew) newDevice = static_cast<int>(out.devices.size());
      out.devices.push_back({DeviceListLine(*d, letters), d, parts});
    }
  }
  // For version 1 the partition list is still filled, only marked as disabled.
  out.partitionsEnabled = peVersion != 1;
  if (!out.devices.empty()) out.selectedDevice = newDevice >= 0 ? newDevice : 0;
  return out;
}

}  // namespace vk::ui
