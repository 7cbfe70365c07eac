// The worker's completion handler (on the main thread), the disk scan task, the automatic retry
// of a stick build and the hooks that the worker gives its adapters.
#include "app/uAppConfig.h"
#include "engine/uWorkThread.h"
#include "disk/uDiskManager.h"
#include "disk/uDiskNotifier.h"
#include "disk/uPartitionManager.h"
#include "platform/Strings.h"
#include "platform/SystemInfo.h"

namespace vk {
namespace {

bool RunningOnWindowsXP() {
  const platform::SystemFacts facts = platform::CurrentSystemFacts();
  return facts.family == platform::OsFamily::Windows && facts.major == 5;
}

}  // namespace

uint8_t TWorkThread::StickSchemeCode(uint8_t scheme, bool efi) {
  if (scheme == 1) return efi ? 2 : 4;
  return efi ? 1 : 3;
}

void TWorkThread::TaskDone(TTaskThread& task) {
  // The worker's LastError is the text of the task that ended last. It is written here, on the
  // main thread, before any event of this end is raised, so that the pages see this task's text
  // and never that of another task still running.
  SetLastError(task.LastError());
  switch (task.Kind) {
    case tkScanDisks: ScanDone(task); break;
    case tkStartupInit: Raise(Events.OnStartupInitDone); break;
    case tkSimulatedBoot: Raise(Events.OnSimulatedBootDone, task); break;
    case tkPersonalise: Raise(Events.OnPersonaliseDone, task); break;
    case tkComputerInfo: Raise(Events.OnComputerInfoDone); break;
    case tkCancelReinstallBackup: Raise(Events.OnReinstallBackupCancelled); break;
    case tkSearchImages: Raise(Events.OnImagesFound, task.SubKind); break;
    case tkListIsoImages: Raise(Events.OnIsoImagesListed, task.Results); break;
    case tkPrepareDism: Raise(Events.OnDismReady); break;
    case tkRestoreStick:
      ClearProgressRecord();
      Raise(Events.OnRestoreStickDone, task);
      break;
    case tkRemoveLocalPE:
      ClearProgressRecord();
      Raise(Events.OnLocalPERemoved, task, task.ParamsAs<TRemoveLocalPEParams>().Caller);
      break;
    case tkConfirmUpgrade:
      ClearProgressRecord();
      Raise(Events.OnConfirmUpgradeDone, task);
      break;
    case tkMakeIso:
      ClearProgressRecord();
      Raise(Events.OnIsoMade, task);
      break;
    case tkMakeStick: MakeStickDone(task); break;
    case tkUpgradeStick:
      if (!config_.ComponentsIncomplete && Hooks.reportStickResult) {
        const std::string error = Trim(task.LastError());
        Hooks.reportStickResult(TStickReport{
            error.empty(), smHdd, Trim(task.ParamsAs<TUpgradeStickParams>().OperationId), error,
            1});
      }
      ClearProgressRecord();
      Raise(Events.OnUpgradeStickDone, task);
      break;
    case tkInstallLocalPE:
      if (!config_.ComponentsIncomplete && Hooks.reportLocalPEResult) {
        const std::string error = Trim(task.LastError());
        const uint8_t code = (task.SubKind == 2 || task.SubKind == 4) ? 2 : 1;
        Hooks.reportLocalPEResult(error.empty(), code, error);
      }
      ClearProgressRecord();
      Raise(Events.OnLocalPEInstalled, task, task.SubKind);
      break;
    case tkCheckUpdate:
    case tkUpdateComponents: UpdateDone(task); break;
    case tkReinstallSystemBackup:
    case tkReinstallDataBackup: Raise(Events.OnReinstallBackupDone, task.Kind); break;
    case tkBackupFiles:
    case tkRestoreFiles: Raise(Events.OnFilesDone, task.Kind); break;
    case tkBackupSystem:
    case tkRestoreSystem:
    case tkDeleteSystemBackup:
    case tkEditBackupNote: Raise(Events.OnSystemBackupDone, task.Kind); break;
    default: break;
  }
  Raise(Events.OnTaskEnded, task);
}

void TWorkThread::ScanDone(TTaskThread& task) {
  // A device event is often followed by the system's own settling of the device; an unchanged
  // scan is repeated three times about a second apart before the pages are told.
  if (disks_->Changed() || ScanRepeat >= 3) {
    ScanRepeat = 0;
    Raise(Events.OnDisksChanged, task);
    return;
  }
  ++ScanRepeat;
  IgnoreFailure(StartScanDisks(task.ParamsAs<TScanDisksParams>().SkipLocalRefresh, true),
                kScanNotQueued);
}

void TWorkThread::MakeStickDone(TTaskThread& task) {
  const TMakeStickParams& stick = task.ParamsAs<TMakeStickParams>();
  if (!config_.ComponentsIncomplete) {
    if (!stick.UdRetryFlag && !stick.LockRetryFlag && Hooks.reportStickResult) {
      const std::string error = Trim(task.LastError());
      Hooks.reportStickResult(TStickReport{error.empty(), stick.Mode, Trim(stick.OperationId),
                                           error, StickSchemeCode(stick.Scheme, stick.Efi)});
    }
    if (stick.Failed && task.Disk && disks_->IsDiskPresent(task.Disk->Number)) {
      TStickAttempt failed;
      failed.Mode = stick.Mode;
      failed.Scheme = stick.Scheme;
      failed.Efi = stick.Efi;
      failed.RetryCount = stick.RetryCount;
      failed.UdRetryFlag = stick.UdRetryFlag;
      failed.LockRetryFlag = stick.LockRetryFlag;
      failed.TimedOut = stick.TimedOut;
      const TRetryFacts facts{RunningOnWindowsXP(), config_.DefaultMode};
      if (std::optional<TStickAttempt> next = NextStickAttempt(failed, facts)) {
        const vk::Status started = StartTask(tkMakeStick, [&](TTaskThread& retry) {
          retry.Disk = task.Disk;
          TMakeStickParams& again = retry.ParamsAs<TMakeStickParams>();
          again.Mode = next->Mode;
          again.Scheme = next->Scheme;
          again.Efi = next->Efi;
          again.RetryCount = next->RetryCount;
          again.UdRetryFlag = next->UdRetryFlag;
          again.LockRetryFlag = next->LockRetryFlag;
          again.FileSystem = stick.FileSystem;
          again.OperationId = stick.OperationId;
          // The read-back check and the disk the build must stay on belong to the whole chain.
          again.Verify = stick.Verify;
          again.Identity = stick.Identity;
        });
        // The failed attempt's end is not announced: the next attempt carries the build on. A
        // retry that cannot be queued leaves this attempt's end, with its own text, to be told.
        if (started) return;
      }
    }
  }
  ClearProgressRecord();
  Raise(Events.OnMakeStickDone, task);
}

void TWorkThread::UpdateDone(TTaskThread& task) {
  const bool listLoaded = Hooks.componentListLoaded && Hooks.componentListLoaded();
  const bool complete = Hooks.componentsComplete && Hooks.componentsComplete();
  if (task.Kind == tkCheckUpdate) {
    const bool needsUpdate = Hooks.programNeedsUpdate && Hooks.programNeedsUpdate();
    if (!internetUp_ || !listLoaded) {
      SetStatus(7);
    } else if (!needsUpdate && complete) {
      SetStatus(3);
    }
    return;
  }
  SetStatus(internetUp_ && listLoaded ? 3 : 7);
  if (!task.ParamsAs<TUpdateParams>().Silent || (task.Succeeded == 0 && complete))
    Raise(Events.OnUpdateDone, task);
}

void TWorkThread::ScanDisks(TTaskThread& task) {
  if (task.ParamsAs<TScanDisksParams>().WaitFirst && task.WaitCancelled(1000)) return;
  const std::vector<int32_t> before = disks_->Numbers();
  if (disks_->Refresh()) disks_->ReadLayoutsAndMarkNew(before);
  task.SignalDone();
}

void TWorkThread::StartDeviceNotifier() {
  notifier_->Events.OnDeviceArrived = [this] {
    if (!IsBusy()) IgnoreFailure(StartScanDisks(true, true), kScanNotQueued);
  };
  notifier_->Events.OnDeviceRemoved = [this] {
    if (!IsBusy()) IgnoreFailure(StartScanDisks(true, false), kScanNotQueued);
  };
  if (vk::Status s = notifier_->Start(); !s) SetLastError(s.error().text);
}

}  // namespace vk
