// The task tkRestoreStick (kind 2): a stick made by the program becomes a plain stick again — the
// UD area and every partition go, and one partition with a file system covers the disk. The steps
// are those a new build runs inline when its EFI partition came out wrong (RunRestoreStickSteps,
// uStickPartitioning.h); as a task of its own the restore also announces its end ("完成").
#pragma once

namespace vk {

class TDiskManager;
class TPartitionManager;
class TTaskThread;

// On the task's thread. Success: the final step announced and no error text. "Initialize disk
// error" when the stick could not be cleared but the final check passed; otherwise the text of a
// stick that is gone, or of a restore that could not finish, so that a restore that did not
// finish never ends with an empty (successful) text.
void RunRestoreStick(TTaskThread& task, TDiskManager& disks, TPartitionManager& partitions);

}  // namespace vk
