#include "engine/uLocalPETasks.h"

#include "app/uAppConfig.h"
#include "engine/uTaskParams.h"
#include "engine/uTaskTexts.h"
#include "engine/uTaskThread.h"
#include "localboot/uLocalPEInstall.h"
#include "localboot/uLocalPEManagerClass.h"

namespace vk {

namespace {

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
  request.WaitTime = p.WaitTime > 30 ? 30 : p.WaitTime;
  request.MakeDefault = p.MakeDefault;
  request.Generation = parts.config.PEVersion;
  task.SetLastError(InstallLocalPE(parts, request));
}

void RunRemoveLocalPE(TTaskThread& task, TLocalPEParts parts) {
  const TRemoveLocalPEParams& p = task.ParamsAs<TRemoveLocalPEParams>();
  ConnectProgress(task, parts);
  TLocalPEManagerClass& manager = parts.manager;
  bool ok = true;
  std::string error;
  if (p.Caller == 0) {
    if (p.RemoveFiles) ok = RemoveLocalPE(parts, true, false, &error);
    if (ok) {
      if (p.RemoveFiles) manager.State = 0, manager.StateKnown = true;
      (void)manager.SetInstalled(false);
    }
  } else if (p.Caller == 4) {
    ok = RemoveLocalPE(parts, p.RemoveFiles, false, &error);
    (void)manager.ClearTask();
    if (ok) {
      if (p.RemoveFiles) {
        manager.State = 0;
        (void)manager.SetInstalled(false);
      } else {
        manager.State = 1;
      }
      manager.StateKnown = true;
    }
  } else {
    return;
  }
  if (!ok) {
    task.SetLastError(error.empty() ? "the local PE's folder cannot be deleted" : error);
    return;
  }
  task.ReportProgress(kTextFinalStep, 100, 0, 0);
}

}  // namespace vk
