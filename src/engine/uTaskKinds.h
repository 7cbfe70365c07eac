// The task kinds: one byte per long operation of the program, with what the task engine needs to
// know of each (its name, whether it runs the component check first and with which component
// mask, whether it reports progress, whether it counts for the busy report).
#pragma once

#include <cstdint>

namespace vk {

enum TTaskKind : uint8_t {
  tkScanDisks = 0,
  tkStartupInit = 1,
  tkRestoreStick = 2,
  tkMakeStick = 3,
  tkUpgradeStick = 4,
  tkInstallLocalPE = 5,
  tkRemoveLocalPE = 6,
  tkSimulatedBoot = 7,
  tkCheckUpdate = 8,
  tkPersonalise = 9,
  tkConfirmUpgrade = 10,
  tkComputerInfo = 11,
  // 12 is never a task: it marks the progress records of component downloads.
  tkReinstallSystemBackup = 13,
  tkReinstallDataBackup = 14,
  tkCancelReinstallBackup = 15,
  tkBackupFiles = 16,
  tkRestoreFiles = 17,
  tkBackupSystem = 18,
  tkRestoreSystem = 19,
  tkDeleteSystemBackup = 20,
  tkEditBackupNote = 21,
  tkSearchImages = 22,
  tkListIsoImages = 23,
  tkUpdateComponents = 24,
  tkPrepareDism = 25,
  tkMakeIso = 26,
};

// The kind of a component download's progress record.
inline constexpr uint8_t kDownloadProgressKind = 12;
inline constexpr uint8_t kTaskKindCount = 27;

struct TTaskKindInfo {
  const char* name;          // "tkScanDisks"; "" for 12
  bool isTask;               // false only for 12
  bool componentCheck;       // runs the component prelude before its handler
  uint8_t componentMask;     // the prelude's component mask (kind 5: see ComponentMaskFor)
  bool needsBranchList;      // the prelude also needs the branch list complete
  bool reportsProgress;      // the starter connects the worker's progress relay
  bool countsAsBusy;         // a running task of this kind makes the worker busy
  bool animated;             // the worker animates this kind's progress records
};

// The table entry of `kind`; kinds of 27 and above get an entry that is no task.
const TTaskKindInfo& TaskKindInfo(uint8_t kind);

// The component mask of the prelude of `kind`; kind 5 depends on the WinPE generation in force
// (1, 2, 3 give 8, 16, 32; any other value 0).
uint8_t ComponentMaskFor(uint8_t kind, uint8_t peVersion);

// The bit of `kind` in a 32-bit cancel mask; kinds of 32 and above have none (0).
uint32_t TaskKindBit(uint8_t kind);

}  // namespace vk
