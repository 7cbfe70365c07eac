// The task tkConfirmUpgrade (kind 10): the questions before an upgrade of a stick made earlier.
// It refuses a stick that another program holds, turns the upgrade's capacity answer into the
// matching question (docs/stick-upgrade.md) and, when the user agrees, starts tkUpgradeStick with
// a new operation id. The boxes are asked on the task's thread through the question-box seam.
#pragma once

#include <functional>

#include "disk/uDiskManager.h"
#include "engine/uQuestionBox.h"
#include "engine/uTaskParams.h"
#include "platform/Result.h"

namespace vk {

class TTaskThread;

struct TConfirmUpgradeParts {
  TDiskManager& disks;
  // UDSize and EFISize of the branch in force.
  TBranchSizes sizes;
  TQuestionBox askQuestion;
  // Queues tkUpgradeStick for `disk` with `params`; a failure when it could not be queued.
  std::function<Status(TDiskRef disk, const TUpgradeStickParams& params)> startUpgrade;
};

// On the task's thread. Sets the task's Succeeded to 1 exactly when an upgrade was queued; a
// refusal leaves its text (the one its information box showed) in the task's LastError, a
// declined question leaves none. The task engine signals the end in every case.
void RunConfirmUpgrade(TTaskThread& task, const TConfirmUpgradeParts& parts);

}  // namespace vk
