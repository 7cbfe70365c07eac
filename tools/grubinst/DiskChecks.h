// The checks that decide whether grubinst may write its sectors onto a disk.
#pragma once

#include <cstdint>
#include <string>

#include "GapLayout.h"
#include "platform/Result.h"

namespace vk::grubinst {

struct GapFacts {
  uint64_t firstPartitionLba = 0;  // the lowest start of a used partition entry
};

// Reads sector 0 and the sectors the UD area's header would use and refuses, with the reason: a
// GPT (protective MBR), a UD area, a disk without partitions, a partition that starts inside the
// `neededSectors` grubinst writes; unless `skipTableTest`, also a table whose entries run past
// the disk, overlap each other or carry an unknown active flag.
Result<GapFacts> CheckGap(const Sector& sector0, const Sector& lba1, const Sector& lba3,
                          uint64_t diskSectors, uint32_t neededSectors, bool skipTableTest);

// The disk signature, bytes 440..443 of sector 0.
uint32_t DiskSignature(const Sector& sector0);

}  // namespace vk::grubinst
