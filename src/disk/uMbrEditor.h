// Changes to the MBR partition table of a disk, for the project's own disk, partition and boot
// tools: a fresh empty table, a new primary partition in free space, the removal, resizing,
// reordering and activation of primary partitions. Only primary slots are written; logical
// partitions are never changed.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/PhysicalDisk.h"
#include "platform/Result.h"

namespace vk {

// Partitions start on 1 MiB boundaries, as every current system places them.
constexpr uint64_t kMbrAlignSectors = 2048;

// Clears the first and the last MiB of the disk (boot code, both GPT copies, old boot records)
// and writes an empty master boot record with `diskSignature` and the boot signature. Fails when
// the disk is smaller than 2 MiB or cannot be written.
Status WipeToEmptyMbr(platform::PhysicalDisk& disk, uint32_t diskSignature);

// A primary partition as placed by PlanPrimary.
struct TPrimaryPlan {
  int Slot = -1;          // 0-based slot of the master boot record
  uint64_t StartLba = 0;
  uint64_t Sectors = 0;
};

// Finds room for a primary partition of `sizeBytes` (0: the whole free region) in the first free
// region that holds it, or, with `atEnd`, at the end of the last such region. Regions are the
// spaces outside every used slot, aligned to kMbrAlignSectors. Fails when the disk has no MBR
// (or a GPT), no slot is free, or no region is large enough; nothing is written.
Result<TPrimaryPlan> PlanPrimary(platform::PhysicalDisk& disk, uint64_t sizeBytes, bool atEnd);

// Writes the planned slot with `type`, without boot flag.
Status WritePrimary(platform::PhysicalDisk& disk, const TPrimaryPlan& plan, uint8_t type);

// Empties all four slots of the master boot record; boot code and disk signature stay. Logical
// partitions disappear with their container. Fails when the disk has no MBR.
Status DeleteAllPartitions(platform::PhysicalDisk& disk);

// Deletes partition `number` (1-based, in order of starting offset as the partition manager
// numbers an MBR disk). Fails when there is no such partition or it is a logical one.
Status DeletePartitionNumber(platform::PhysicalDisk& disk, int number);

// A primary partition of the master boot record as it stands.
struct TPrimaryExtent {
  int Slot = -1;  // 0-based slot of the master boot record
  uint64_t StartLba = 0;
  uint64_t Sectors = 0;
  uint8_t Type = 0;
  bool Active = false;
};

// Partition `number` (1-based, in order of starting offset) when it is a primary partition.
// Fails when there is no such partition or it is a logical one.
Result<TPrimaryExtent> PrimaryPartition(platform::PhysicalDisk& disk, int number);

// The sectors between the end of `part` and the next used slot's start (an extended container
// counts as used) or the end of the space an MBR can address. Fails when the table cannot be read.
Result<uint64_t> FreeSectorsAfter(platform::PhysicalDisk& disk, const TPrimaryExtent& part);

// Gives the primary partition in `part.Slot` the new length `sectors`; its start, type and boot
// indicator stay. Fails when the slot no longer holds that partition, the length is 0 or the
// partition would overlap the next used slot or run past the disk.
Status SetPrimarySectors(platform::PhysicalDisk& disk, const TPrimaryExtent& part,
                         uint64_t sectors);

// Changes the type byte of the primary partition in `part.Slot` (for example to hide it).
Status SetPrimaryType(platform::PhysicalDisk& disk, const TPrimaryExtent& part, uint8_t type);

// Makes primary partition `number` (1-based, in order of starting offset) the first slot of the
// master boot record by exchanging the two slots; start, length, type and boot indicator travel
// with their partitions. Systems that see only the first slot of a removable disk then see this
// partition. Fails when there is no such primary partition.
Status MoveToFirstSlot(platform::PhysicalDisk& disk, int number);

// Sets the boot indicator of the partition in the first slot and clears it in the others. Fails
// when the first slot is empty or holds an extended container.
Status ActivateFirstSlot(platform::PhysicalDisk& disk);

}  // namespace vk
