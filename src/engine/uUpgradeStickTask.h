// The task tkUpgradeStick (kind 4): new boot files on a stick made earlier, without touching the
// user's files. After the start of a build it checks the data partition read-only (its file
// system must be consistent, and a new EFI partition must find free space at the partition's
// end), clears the old UD area, clears the old EFI partition or carves a new one from the data
// partition's end, and then writes the UD area, the EFI partition and the data partition's
// program folders with TStickWriter, as a new build does (docs/stick-upgrade.md). The data
// partition is never formatted; an upgrade is never retried automatically.
#pragma once

#include "engine/uMakeStickTask.h"

namespace vk {

class TTaskThread;

// On the task's thread. A failure leaves its text in the task's LastError; a refusal before the
// first change says that nothing was changed. The end state of a stick build (the text of a
// stick that is gone, the unfinished text) is the task engine's.
void RunUpgradeStick(TTaskThread& task, const TMakeStickParts& parts);

// The size, in 512-byte sectors, that the data partition (starting at sector `start`, `sectors`
// long) has after step 3c of an upgrade: extended over the free space up to sector `limit` (the
// next partition that stays, or the end of what the MBR can address on the disk), then shrunk by
// `efiMiB` MiB, both ends kept on 1 MiB boundaries as the partition tool's /align keeps them.
// 0 when nothing would be left.
uint64_t DataSectorsAfterCarving(uint64_t start, uint64_t sectors, uint64_t limit,
                                 uint64_t efiMiB);

}  // namespace vk
