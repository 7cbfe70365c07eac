/*
 * Answers questions about a task kind from one constant table indexed by the kind's own number.
 * The rows carry no number, so their order has to follow TTaskKind, and the blank row 12 must stay
 * or each later kind would read its neighbour's entry. TaskKindInfo guards the index, and the mask
 * lookup goes through it.
 */
#include "engine/uTaskKinds.h"

namespace vk {
namespace {

// name, task, check, mask, branch, progress, busy, animated
constexpr TTaskKindInfo kKinds[kTaskKindCount] = {
    {"tkScanDisks", true, false, 0, false, false, false, false},
    {"tkStartupInit", true, false, 0, false, false, false, false},
    {"tkRestoreStick", true, true, 4, false, true, true, true},
    {"tkMakeStick", true, true, 2, true, true, true, true},
    {"tkUpgradeStick", true, true, 2, true, true, true, true},
    {"tkInstallLocalPE", true, true, 0, true, true, true, true},
    {"tkRemoveLocalPE", true, false, 0, false, true, true, true},
    {"tkSimulatedBoot", true, true, 4, false, false, true, false},
    {"tkCheckUpdate", true, false, 0, false, false, false, false},
    {"tkPersonalise", true, true, 64, true, false, true, false},
    {"tkConfirmUpgrade", true, true, 4, false, false, true, false},
    {"tkComputerInfo", true, true, 4, false, true, false, false},
    {"", false, false, 0, false, false, false, false},
    {"tkReinstallSystemBackup", true, false, 0, false, true, true, false},
    {"tkReinstallDataBackup", true, false, 0, false, true, true, false},
    {"tkCancelReinstallBackup", true, false, 0, false, false, true, false},
    {"tkBackupFiles", true, false, 0, false, false, true, false},
    {"tkRestoreFiles", true, false, 0, false, false, true, false},
    {"tkBackupSystem", true, true, 4, false, true, true, false},
    {"tkRestoreSystem", true, false, 0, false, false, true, false},
    {"tkDeleteSystemBackup", true, true, 4, false, false, true, false},
    {"tkEditBackupNote", true, true, 4, false, false, true, false},
    {"tkSearchImages", true, false, 0, false, true, true, false},
    {"tkListIsoImages", true, true, 4, false, false, true, false},
    {"tkUpdateComponents", true, true, 3, true, false, false, false},
    {"tkPrepareDism", true, true, 4, false, false, true, false},
    {"tkMakeIso", true, true, 2, true, true, true, true},
};

// Has static storage because TaskKindInfo returns a reference to it; the name is an empty string,
// not null.
constexpr TTaskKindInfo kNoTask = {"", false, false, 0, false, false, false, false};

}  // namespace

const TTaskKindInfo& TaskKindInfo(uint8_t kind) {
  return kind < kTaskKindCount ? kKinds[kind] : kNoTask;
}

// The table holds mask 0 for kind 5 although its component check is on, so read masks here and not
// from the entry. Kind 5 with generation 2 gives 16; kind 3 gives 2 whatever the generation.
uint8_t ComponentMaskFor(uint8_t kind, uint8_t peVersion) {
  if (kind == tkInstallLocalPE) {
    switch (peVersion) {
      case 1: return 8;
      case 2: return 16;
      case 3: return 32;
      default: return 0;
    }
  }
  return TaskKindInfo(kind).componentMask;
}

// Shifting a 32-bit value by 32 or more is undefined, hence the bound. Kind 3 gives 8.
uint32_t TaskKindBit(uint8_t kind) { return kind < 32 ? (1u << kind) : 0u; }

}  // namespace vk
