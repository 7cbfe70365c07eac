// Helpers of the upgrade and restore tests on the stick rig (StickTaskTestSupport.h): a stick made
// the way the program makes one (the UD tool's partitioning, with or without the EFI partition),
// a task of one kind that the test's thread runs, and a run of one task through the worker until
// its end was announced.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/StickTaskTestSupport.h"
#include "engine/uTaskParams.h"

namespace vk::test {

// Partitions the rig's chosen disk as a scheme-0 build leaves it: UD area, the data partition
// and, with `efi`, the EFI partition at the end, and gives the program the boot set an upgrade
// unpacks onto the EFI partition ("Boot.7z" with one UEFI loader, kUefiLoader). Adds a fatal
// failure when that fails.
inline constexpr const char* kUefiLoader = "the x64 UEFI loader";  // UEFI/efi/boot/bootx64.efi
void MakeStickLayout(StickTaskRig& rig, bool efi);

// A task of `kind` with `params` on the rig's chosen disk that is never started: the test's thread
// runs its steps. Its progress texts go to the rig's Steps.
std::unique_ptr<TTaskThread> NewKindTask(StickTaskRig& rig, uint8_t kind, TTaskParams params);

// Runs one task of `kind` through the worker (with the tasks it queues itself) until the worker's
// queue is empty; `fill` sets its parameters (the disk is the chosen one). Answers false on a
// time-out. The rig's Steps and Questions collect what the tasks showed; `Ended` the kinds whose
// end events were raised, in order, with the worker's LastError at each.
struct WorkerRun {
  std::vector<uint8_t> Ended;
  std::vector<std::string> EndTexts;
  uint8_t ConfirmSucceeded = 0;
};
bool RunThroughWorker(StickTaskRig& rig, uint8_t kind,
                      const std::function<void(TTaskThread&)>& fill, WorkerRun& run);

// The progress texts of a restore, in order.
std::vector<std::string> RestoreSteps();

// The chosen disk after a restore: one FAT32 partition in the first slot from the first MiB to
// the end of the disk, the other slots empty, and a file system the project's FAT code opens.
void ExpectOnePartitionOverDisk(StickTaskRig& rig, uint64_t diskBytes);

// The SHA-1 of the rig's disks but the chosen one.
std::vector<std::string> OtherDigests(StickTaskRig& rig);

}  // namespace vk::test
