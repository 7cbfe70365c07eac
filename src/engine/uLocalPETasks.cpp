/*
 * Runs the install and the removal of the local PE for a task: the task's parameters go in,
 * progress comes back through a callback, and a failure's text ends as the task's last error. Both
 * entry points take their parts by value, so the callback is set on their own copy.
 */
#include "engine/uLocalPETasks.h"

#include "app/uAppConfig.h"
#include "engine/uTaskParams.h"
#include "engine/uTaskTexts.h"
#include "engine/uTaskThread.h"
#include "localboot/uLocalPEInstall.h"
#include "localboot/uLocalPEManagerClass.h"

namespace vk {

namespace {

// The callback holds the task by reference, so the parts must not be used after the task is gone.
void ConnectProgress(TTaskThread& task, TLocalPEParts& parts) {
  parts.progress = [&task](std::string_view text, int64_t from, uint32_t ms, int64_t to) {
    task.ReportProgress(text, from, ms, to);
  };
}

}  // namespace

void RunInstallLocalPE(TTaskThread& task, TLocalPEParts parts) {
  const TInstallLocalPEParams& p = task.ParamsAs<TInstallLocalPEParams>();
  if (!p.Partition) {
    task.SetLastError("the install of the local PE has no target partition");
    return;
  }
  ConnectProgress(task, parts);
  TLocalPERequest request;
  request.DiskNumber = p.Partition->DiskNumber;
  request.PartitionIndex = p.Partition->Index;
  request.BootMode = p.BootMode;
  request.MenuName = p.MenuName;
  request.Password = p.Password;
  request.Hotkey = p.Hotkey;
  // Caps the wait at 30: 45 becomes 30, 10 stays 10.
  request.WaitTime = p.WaitTime > 30 ? 30 : p.WaitTime;
  request.MakeDefault = p.MakeDefault;
  request.Generation = parts.config.PEVersion;
  if (Status installed = InstallLocalPE(parts, request); !installed)
    task.SetLastError(installed.error().text);
}

void RunRemoveLocalPE(TTaskThread& task, TLocalPEParts parts) {
  const TRemoveLocalPEParams& p = task.ParamsAs<TRemoveLocalPEParams>();
  ConnectProgress(task, parts);
  TLocalPEManagerClass& manager = parts.manager;
  Status removed = Status::Ok();
  if (p.Caller == 0) {
    // Without RemoveFiles the status stays Ok, so the installed mark is still cleared below.
    if (p.RemoveFiles) removed = RemoveLocalPE(parts, true, false);
    if (removed) {
      if (p.RemoveFiles) manager.State = 0, manager.StateKnown = true;
      removed = manager.SetInstalled(false);
    }
  } else if (p.Caller == 4) {
    removed = RemoveLocalPE(parts, p.RemoveFiles, false);
    // The pending backup or restore task goes with the entry that would have run it; a section
    // that stays is named, after the removal's own failure if there was one.
    const bool cleared = manager.ClearTask();
    if (removed) {
      if (p.RemoveFiles) {
        manager.State = 0;
        removed = manager.SetInstalled(false);
      } else {
        // The files were kept, so the state becomes 1 and SetInstalled is not called.
        manager.State = 1;
      }
      manager.StateKnown = true;
    }
    if (removed && !cleared)
      removed = MakeError("the pending task cannot be removed from " + manager.TaskFile);
  } else {
    // Any other Caller value ends without an error text or the final step.
    return;
  }
  if (!removed) {
    task.SetLastError(removed.error().text);
    return;
  }
  task.ReportProgress(kTextFinalStep, 100, 0, 0);
}

}  // namespace vk
