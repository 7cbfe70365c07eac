// The main window's reactions to the worker's events (all on the main thread, through the
// dispatcher) and the filling of the device and partition lists.
#include "app/uAppConfig.h"
#include "disk/uDiskManager.h"
#include "disk/uPartitionManager.h"
#include "engine/uTaskKinds.h"
#include "engine/uTaskTexts.h"
#include "engine/uWorkThread.h"
#include "platform/win32/WinText.h"
#include "ui/uUiTexts.h"
#include "ui/win32/fuVKRUSBTool.h"
#include "ui/win32/uMessageBoxEx.h"

#include <algorithm>

namespace vk::ui::win {

using platform::win::Widen;

namespace {
constexpr uint8_t kSubKindReinstall = 2;
constexpr uint8_t kSubKindSystemBackup = 4;
constexpr const char* kAllComponentsPresent = "程序所有组件已经存在，无需下载。";
constexpr const char* kAllComponentsDownloaded = "程序所有组件下载完成。";
// The task bar only mirrors the progress page, which shows the same.
constexpr const char* kTaskbarOnlyMirrors = "the progress page shows the same";
}  // namespace

void TVKRUSBTool::ConnectWorkerEvents() {
  TWorkEvents& e = worker_->Events;
  e.OnDisksChanged = [this](TTaskThread&) { FillDeviceLists(); };
  // The boot hotkey of this machine comes from the hotkey adapter, which this build does not have
  // yet; the two hotkey labels stay hidden until it is known.
  e.OnStartupInitDone = [] {};
  e.OnProgress = [this](const TTaskProgress& record) { ProgressArrived(record); };
  auto stickDone = [this](TTaskThread& task) {
    ShowTaskEnd(switch_.Current() == pgProgress, task.LastError());
    UnlockFeatures();
  };
  e.OnMakeStickDone = stickDone;
  e.OnRestoreStickDone = stickDone;
  e.OnUpgradeStickDone = [this](TTaskThread& task) {
    ShowTaskEnd(switch_.Current() == pgProgress, task.LastError());
    UnlockFeatures();
    usbPage_->UpgradeEnded();
  };
  e.OnConfirmUpgradeDone = [this](TTaskThread& task) {
    // A confirmation that led to no upgrade ends with its own text, if any; the one that led to
    // an upgrade gives the button back when the upgrade ends.
    UnlockFeatures();
    usbPage_->UpgradeEnded();
    if (!task.LastError().empty()) ShowMessage(task.LastError());
  };
  e.OnPersonaliseDone = [this](TTaskThread& task) {
    UnlockFeatures();
    usbPage_->PersonaliseEnded(task.LastError());
  };
  // The tasks' questions (the lock question of a build, the upgrade's questions) are asked here,
  // on the main thread, while the task waits.
  worker_->Hooks.askQuestion = [this](const TQuestion& question) {
    // The safe answer stands when the main thread no longer takes calls (Synchronize false).
    TQuestionAnswer answer = AskQuestion(nullptr, question);
    (void)worker_->Synchronize([&] { answer = AskOnMainThread(question); });
    return answer;
  };
  e.OnLocalPEInstalled = [this](TTaskThread& task, uint8_t mode) {
    if (mode == 0) ShowTaskEnd(switch_.Current() == pgProgress, task.LastError());
    UnlockFeatures();
  };
  e.OnLocalPERemoved = [this](TTaskThread& task, uint8_t mode) {
    if (mode == 0) ShowTaskEnd(switch_.Current() == pgProgress, task.LastError());
    UnlockFeatures();
  };
  e.OnSimulatedBootDone = [this](TTaskThread& task) {
    if (switch_.Current() == pgProgress) progressPage_->SimulatedBootEnded();
    UnlockFeatures();
    usbPage_->SimulatedBootEnded();
    if (!task.LastError().empty()) ShowMessage(task.LastError());
  };
  e.OnComputerInfoDone = [this] { UnlockFeatures(); };
  e.OnImagesFound = [this](uint8_t) { UnlockFeatures(); };
  e.OnIsoImagesListed = [this](const std::vector<std::string>&) { UnlockFeatures(); };
  e.OnFilesDone = [this](uint8_t) { UnlockFeatures(); };
  e.OnIsoMade = [this](TTaskThread& task) {
    const std::string error = task.LastError();
    SetEnabledDeep(Handle(), true);
    UnlockFeatures();
    ShowMessage(error.empty() ? texts::kIsoMade : error);
  };
  e.OnUpdateDone = [this](TTaskThread& task) {
    const std::string error = task.LastError();
    if (task.Succeeded) ShowMessage(kAllComponentsPresent);
    else if (!error.empty()) ShowMessage(error);
    else ShowMessage(kAllComponentsDownloaded);
  };
  e.OnStatusChanged = [this](uint8_t code) { StatusChanged(code); };
}

void TVKRUSBTool::ProgressArrived(const TTaskProgress& record) {
  if (record.SubKind == kSubKindReinstall || record.SubKind == kSubKindSystemBackup) return;
  if (record.Kind == tkMakeIso) {
    // The small progress dialog does not exist yet: the window asks for it by message.
    PostMessageW(Handle(), kMsgShowSmallProgressDialog, 0, tkMakeIso);
    return;
  }
  if (record.SubKind != 0) return;
  LockFeatures();
  if (switch_.Current() != pgProgress) ShowPage(pgProgress);
  progressPage_->ShowProgress(record);
  if (record.Kind == tkRestoreStick || record.Kind == tkMakeStick || record.Kind == tkUpgradeStick) {
    // The task bar shows it where it can; where it cannot (see TTaskbarProgress) the page does.
    IgnoreFailure(
        taskbar_->SetProgress(static_cast<uint64_t>(std::max<int64_t>(0, record.Position)),
                              static_cast<uint64_t>(std::max<int64_t>(1, record.Max))),
        kTaskbarOnlyMirrors);
  }
}

void TVKRUSBTool::ShowTaskEnd(bool progressPageShows, const std::string& error) {
  IgnoreFailure(taskbar_->Clear(), kTaskbarOnlyMirrors);
  if (progressPageShows) progressPage_->ShowEnd(error);
  else if (!error.empty()) ShowMessage(error);
}

TQuestionAnswer TVKRUSBTool::AskOnMainThread(const TQuestion& q) {
  if (!Handle()) return AskQuestion(nullptr, q);
  TMsgDlgButtons buttons = q.Buttons == qbYesNoCancel ? Buttons({mbYes, mbNo, mbCancel})
                           : q.Buttons == qbOkCancel  ? Buttons({mbOK, mbCancel})
                           : q.Buttons == qbOk        ? Buttons({mbOK})
                                                      : Buttons({mbYes, mbNo});
  // A box that only informs has its one button in focus and shows the information sign.
  const TMsgDlgType type = q.Buttons == qbOk ? mtInformation : mtConfirmation;
  TMsgDlgBtn focused = q.Default == qaYes ? mbYes : q.Default == qaOk ? mbOK
                       : q.Default == qaCancel ? mbCancel : mbNo;
  int r = MessageBoxEx().ExecuteFocused(Handle(), q.Caption.empty() ? Caption() : q.Caption, q.Text,
                                        type, buttons, q.Buttons == qbOk ? mbOK : focused);
  switch (r) {
    case mrYes: return qaYes;
    case mrNo: return qaNo;
    case mrOk: return qaOk;
    default: return AskQuestion(nullptr, q);
  }
}

void TVKRUSBTool::StatusChanged(uint8_t code) {
  TFont f = lblNewVersion_->Font();
  f.color = code == 4 ? clRed : kStatusColor;
  lblNewVersion_->SetFont(f);
  lblNewVersion_->SetCaption(code < 8 ? kStatusTexts[code] : "");
  lblDownNew_->SetVisible(false);
  rememberedStatus_.clear();
}

void TVKRUSBTool::FillDeviceLists() {
  TDiskManager& disks = worker_->DiskManager();
  TPartitionManager& parts = worker_->PartitionManager();
  std::vector<TDiskRef> list = disks.Disks();
  std::vector<std::vector<TPartitionInfo>> partitions;
  for (const TDiskRef& d : list) {
    std::vector<TPartitionInfo> of;
    int n = parts.Count(d->Number);
    for (int i = 0; i < n; ++i) {
      if (const TPartitionInfo* p = parts.Item(d->Number, i)) of.push_back(*p);
    }
    partitions.push_back(std::move(of));
  }
  wchar_t windows[MAX_PATH] = {};
  GetWindowsDirectoryW(windows, MAX_PATH);
  std::string windowsDrive = platform::win::Narrow(std::wstring(windows).substr(0, 2));
  lists_ = ui::FillDeviceLists(list, partitions, windowsDrive, config_.PEVersion);

  usbPage_->FillDevices(lists_);
  SendMessageW(partitionBox_, CB_RESETCONTENT, 0, 0);
  for (const TPartitionEntry& p : lists_.partitions)
    SendMessageW(partitionBox_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(p.text).c_str()));
  EnableWindow(partitionBox_, lists_.partitionsEnabled ? TRUE : FALSE);
  SendMessageW(partitionBox_, CB_SETCURSEL, static_cast<WPARAM>(lists_.selectedPartition), 0);
}

}  // namespace vk::ui::win
