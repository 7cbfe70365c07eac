// The partitioning phases of a new stick build (docs/stick-build.md): B, the disk tool first
// (scheme 1), and C, the UD tool first (scheme 0), with the restore steps that C runs when its
// EFI partition came out wrong. Each phase reports its steps, checks the stick with
// WaitDiskReady after every disk step and leaves a failure's text in the task's LastError.
#pragma once

#include "engine/uMakeStickTask.h"

namespace vk {

class TTaskThread;

// Phase B on the task's disk. True: the stick is partitioned and the UD area made, the build
// goes on with the UD area's files. False: the build ends; the task's LastError holds the text
// when a step failed with one (then Failed is set, so the retry rules run), and is empty when
// the stick stopped answering (the task engine's end of a stick build decides).
bool PartitionWithDiskTool(TTaskThread& task, const TMakeStickParts& parts);

// Phase C on the task's disk, at most twice (a wrong EFI partition makes the stick be restored
// and the phase start again). True and false as for PartitionWithDiskTool; the lock question and
// the two retry flags of the task's parameters are handled here.
bool PartitionWithUdTool(TTaskThread& task, const TMakeStickParts& parts);

// The steps of a stick restore up to its last check: disk check, PrepareDisk, the stick cleared
// (UD area and partitions), WaitDiskReady, PrepareDisk again. A failed clear leaves
// "Initialize disk error" in the task's LastError and the steps go on. False when the stick
// stopped answering or could not be prepared; the caller reports the end ("完成") itself, so
// that a build that runs these steps inside itself does not count as finished.
bool RunRestoreStickSteps(TTaskThread& task, TDiskManager& disks, TPartitionManager& partitions);

}  // namespace vk
