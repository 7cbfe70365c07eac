// How a disk's layout becomes its list of partitions and how those are numbered: by position,
// among the visible partitions, and the way the external partition tools count them. Kept apart
// from the manager so that the rules can be checked on layouts without a disk.
#pragma once

#include <vector>

#include "disk/uPartitionInfo.h"
#include "disk/uPartitionLayout.h"

namespace vk {

// The layout's entries that are partitions, in order of starting offset: extended containers
// and links lose their start and length, the rest are sorted stably by start, and entries
// without length (empty slots, containers) are left out.
std::vector<TPartitionLayout> PartitionEntriesOf(const TDriveLayout& layout);

// Fills the fields of one disk's entries that follow from their order and layout: `Index`,
// `Visible`, `VolumeIndex`, `ToolNumber`, `Start`, `Length`, `Style`, `LayoutStyle`, `IsBoot`,
// `MbrType`, and `TotalBytes` (the length, until a volume query says otherwise). `DiskNumber`
// and `Layout` must be set; the entries must be in the order of PartitionEntriesOf.
void NumberPartitions(std::vector<TPartitionInfo>& entries);

}  // namespace vk
