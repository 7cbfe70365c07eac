#include "disk/uPartitionNumbering.h"

#include <algorithm>

#include "disk/uPartitionTypes.h"

namespace vk {

std::vector<TPartitionLayout> PartitionEntriesOf(const TDriveLayout& layout) {
  std::vector<TPartitionLayout> entries = layout.PartitionEntry;
  for (TPartitionLayout& e : entries) {
    if (e.PartitionStyle == psMbr && IsExtendedMbrType(e.Mbr.PartitionType)) {
      e.StartingOffset = 0;
      e.PartitionLength = 0;
    }
  }
  // Stable, so that entries with the same start keep the order the table gave them.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const TPartitionLayout& a, const TPartitionLayout& b) {
                     return a.StartingOffset < b.StartingOffset;
                   });
  std::erase_if(entries, [](const TPartitionLayout& e) { return e.PartitionLength == 0; });
  return entries;
}

void NumberPartitions(std::vector<TPartitionInfo>& entries) {
  int32_t hidden = 0;     // entries so far that the user does not see
  int32_t uncounted = 0;  // entries so far that the partition tools do not count
  for (size_t i = 0; i < entries.size(); ++i) {
    TPartitionInfo& e = entries[i];
    const int32_t p = static_cast<int32_t>(i);
    const TPartitionLayout& l = e.Layout;
    e.Index = p;
    if (IsHiddenEntry(l)) {
      e.Visible = 0;
      e.VolumeIndex = 0;
      ++hidden;
    } else {
      e.Visible = 1;
      e.VolumeIndex = p - hidden + 1;
    }
    if (IsUncountedEntry(l)) {
      e.ToolNumber = 0;
      ++uncounted;
    } else {
      e.ToolNumber = p - uncounted + 1;
    }
    e.Start = l.StartingOffset;
    e.Length = l.PartitionLength;
    e.Style = l.PartitionStyle;
    e.LayoutStyle = l.PartitionStyle;
    if (l.PartitionStyle == psGpt) {
      e.IsBoot = l.Gpt.PartitionType == kGptEfiSystemPartition ? 1 : 0;
      e.MbrType = 0;
    } else {
      e.IsBoot = l.Mbr.BootIndicator ? 1 : 0;
      e.MbrType = l.Mbr.PartitionType;
    }
    e.TotalBytes = e.Length;
  }
}

}  // namespace vk
