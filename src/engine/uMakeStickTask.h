// The task tkMakeStick (kind 3): a removable disk becomes a boot stick — partitioned by the disk
// tool (scheme 1) or by the UD tool (scheme 0), then the UD area, the EFI partition and the data
// partition written by TStickWriter (docs/stick-build.md has the steps and the finished layout).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "disk/uDiskManager.h"
#include "engine/uQuestionBox.h"

namespace vk {

class TAppConfig;
class TBCDEditClass;
class TBooticeClass;
class TCustomDiyClass;
class TFbinstClass;
class TGDiskClass;
class TOscdimgClass;
class TPartAssistClass;
class TPartitionManager;
class TSevenZipClass;
class TTaskThread;

// What a stick build works with; all owned by the worker, which outlives the task.
struct TMakeStickParts {
  TAppConfig& config;
  TDiskManager& disks;
  TPartitionManager& partitions;
  TGDiskClass& gdisk;
  TBooticeClass& bootice;
  TPartAssistClass& partAssist;
  TFbinstClass& fbinst;
  TSevenZipClass& sevenZip;
  TCustomDiyClass& customDiy;
  TOscdimgClass& oscdimg;
  TBCDEditClass& bcdEdit;
  // UDSize and EFISize of the boot-environment branch in force.
  TBranchSizes sizes;
  // The lock question of scheme 0 (and the upgrade's questions); empty answers No.
  TQuestionBox askQuestion;
  // The statistics' channel text for the version marker's name; empty when there is none.
  std::string channel;
};

// The build on the task's thread, phases A to G. A failure leaves its text in the task's
// LastError; the end state (Failed, TimedOut) is decided here or by the task engine's end of a
// stick build, and the retry rules run on the main thread after the end was signalled.
void RunMakeStick(TTaskThread& task, const TMakeStickParts& parts);

// The pieces a new build and an upgrade share around the writer (uStickWriter.h).
class TStickWriter;
struct TDiskIdentity;

// The chosen disk before anything starts: present, not protected, and its identity known (read
// now into `identity` when the caller chose none). False, with the task's text, when the task
// ends here; a disk that is gone leaves the text to the end of a stick build.
bool StickDiskUsable(TTaskThread& task, const TMakeStickParts& parts,
                     std::optional<TDiskIdentity>& identity);
// The identity check right before the first write: the disk under the task's number must still
// be the one the user chose. False when the task ends here (nothing has been written), with the
// text in the task's LastError unless the stick is gone (the end of a stick build decides then).
bool SameDiskAsChosen(TTaskThread& task, const TMakeStickParts& parts,
                      const TDiskIdentity& chosen);
// A writing phase (D or E) ended the build. Its text, when it left one, marks the attempt failed
// (and timed out when a partition-tool copy ran out of time), for the retry rules of a new build.
void WriterPhaseEnded(TTaskThread& task, const TMakeStickParts& parts);
// G, and the read-back check after it when `verify`: WaitDiskReady, the EFI partition's letter
// taken away, the first partition's letter checked, and the final step ("完成") announced only
// when nothing is left to check. A read-back that fails leaves its text and no final step.
void FinishStickWriting(TTaskThread& task, const TMakeStickParts& parts, TStickWriter& writer,
                        bool verify);

// The sizes of the branch in force: the settings' values until the update manifest brings the
// branch list.
TBranchSizes SelectedBranchSizes(const TAppConfig& config);

}  // namespace vk
