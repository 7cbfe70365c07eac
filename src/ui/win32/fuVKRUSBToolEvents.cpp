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

namespace vk::ui::win {

using platform::win::Widen;

namespace {
constexpr uint8_t kSubKindReinstall = 2;
constexpr uint8_t kSubKindSystemBackup = 4;
constexpr const char* kAllComponentsPresent = "程序所有组件已经存在，无需下载。";
constexpr const char* kAllComponentsDownloaded = "程序所有组件下载完成。";
}  // namespace

void TVKRUSBTool::ConnectWorkerEvents() {
  TWorkEvents& e = worker_->Events;
  e.OnDisksChanged = [this](TTaskThread&) { FillDeviceLists(); };
  // The boot hotkey of this machine comes from the hotkey adapter, which this build does not have
  // yet; the two hotkey labels stay hidden until it is known.
  e.OnStartupInitDone = [] {};
  e.OnProgress = [this](const TTaskProgress& record) {
    if (record.SubKind == kSubKindReinstall || record.SubKind == kSubKindSystemBackup) return;
    if (record.Kind == tkMakeIso) {
      // The small progress dialog does not exist yet: the window asks for it by message.
      PostMessageW(Handle(), kMsgShowSmallProgressDialog, 0, tkMakeIso);
      return;
    }
    LockFeatures();
    ShowPage(pgProgress);
  };
  auto stickDone = [this](TTaskThread&) {
    ShowTaskEnd(switch_.Current() == pgProgress);
    UnlockFeatures();
  };
  e.OnMakeStickDone = stickDone;
  e.OnRestoreStickDone = stickDone;
  e.OnUpgradeStickDone = stickDone;
  e.OnLocalPEInstalled = [this](uint8_t mode) {
    if (mode == 0) ShowTaskEnd(switch_.Current() == pgProgress);
    UnlockFeatures();
  };
  e.OnLocalPERemoved = [this](TTaskThread&, uint8_t mode) {
    if (mode == 0) ShowTaskEnd(switch_.Current() == pgProgress);
    UnlockFeatures();
  };
  e.OnSimulatedBootDone = [this](TTaskThread&) {
    if (switch_.Current() == pgProgress) featureButtons_[ftUSB]->Click();
    UnlockFeatures();
  };
  e.OnComputerInfoDone = [this] { UnlockFeatures(); };
  e.OnImagesFound = [this](uint8_t) { UnlockFeatures(); };
  e.OnIsoImagesListed = [this](const std::vector<std::string>&) { UnlockFeatures(); };
  e.OnFilesDone = [this](uint8_t) { UnlockFeatures(); };
  e.OnIsoMade = [this] {
    std::string error = worker_->LastError();
    SetEnabledDeep(Handle(), true);
    UnlockFeatures();
    ShowMessage(error.empty() ? texts::kIsoMade : error);
  };
  e.OnUpdateDone = [this](uint8_t succeeded) {
    std::string error = worker_->LastError();
    if (succeeded) ShowMessage(kAllComponentsPresent);
    else if (!error.empty()) ShowMessage(error);
    else ShowMessage(kAllComponentsDownloaded);
  };
  e.OnStatusChanged = [this](uint8_t code) { StatusChanged(code); };
}

void TVKRUSBTool::ShowTaskEnd(bool progressPageShows) {
  // The progress page shows a task's finished state itself once it is built; until then every
  // error reaches the user in a message, wherever it ended.
  (void)progressPageShows;
  std::string error = worker_->LastError();
  if (!error.empty()) ShowMessage(error);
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

  SendMessageW(deviceBox_, CB_RESETCONTENT, 0, 0);
  SendMessageW(partitionBox_, CB_RESETCONTENT, 0, 0);
  for (const TDeviceEntry& d : lists_.devices)
    SendMessageW(deviceBox_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(d.text).c_str()));
  for (const TPartitionEntry& p : lists_.partitions)
    SendMessageW(partitionBox_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(p.text).c_str()));
  EnableWindow(partitionBox_, lists_.partitionsEnabled ? TRUE : FALSE);
  // The USB page's own reaction to an empty list (its selection handler) comes with that page.
  if (lists_.selectedDevice >= 0) {
    SendMessageW(deviceBox_, CB_SETCURSEL, static_cast<WPARAM>(lists_.selectedDevice), 0);
    RedrawWindow(deviceBox_, nullptr, nullptr, RDW_INVALIDATE);
  }
  SendMessageW(partitionBox_, CB_SETCURSEL, static_cast<WPARAM>(lists_.selectedPartition), 0);
}

}  // namespace vk::ui::win
