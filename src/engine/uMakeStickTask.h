// The task tkMakeStick (kind 3): a removable disk becomes a boot stick — partitioned by the disk
// tool (scheme 1) or by the UD tool (scheme 0), then the UD area, the EFI partition and the data
// partition written by TStickWriter (docs/stick-build.md has the steps and the finished layout).
#pragma once

#include <cstdint>
#include <functional>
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

// The sizes of the branch in force: the settings' values until the update manifest brings the
// branch list.
TBranchSizes SelectedBranchSizes(const TAppConfig& config);

}  // namespace vk
