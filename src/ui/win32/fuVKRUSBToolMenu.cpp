// The main window's menu (pmMenu): which items show, the PE version submenu rebuilt at each
// opening, and the items' actions.
#include "app/uAppConfig.h"
#include "app/uEnvFunctions.h"
#include "app/uFileFunctions.h"
#include "disk/uDiskManager.h"
#include "engine/uTaskKinds.h"
#include "engine/uTaskParams.h"
#include "engine/uTaskThread.h"
#include "engine/uWorkThread.h"
#include "platform/win32/WinText.h"
#include "ui/uMainMenu.h"
#include "ui/uUiTexts.h"
#include "ui/win32/fuVKRUSBTool.h"
#include "ui/win32/uMessageBoxEx.h"

namespace vk::ui::win {

using platform::win::Widen;

namespace {
enum : UINT {
  idDownload = 1, idCancelTask, idShortcuts, idMakeIso, idAbout, idExit,
  idPEBase = 100  // + generation
};
}  // namespace

void TVKRUSBTool::MenuButtonClicked() {
  TMenuFacts facts;
  facts.online = worker_->IsOnline();
  // The update server's service switch and the prepared PE task come with the update adapter
  // and the local PE manager; without them neither item is offered.
  facts.serviceEnabled = false;
  facts.preparedPETask = false;
  facts.busy = worker_->IsBusy();
  config_.CheckShortcuts();
  facts.shortcutsOk = config_.ShortcutsOk;
  TMenuVisibility v = MenuVisibility(facts);

  HMENU menu = CreatePopupMenu();
  HMENU pe = CreatePopupMenu();
  for (const TPEMenuItem& item : PEVersionItems(config_.MaxPEVersion, config_.PEVersion)) {
    AppendMenuW(pe, MF_STRING | (item.checked ? MF_CHECKED : 0), idPEBase + item.generation,
                Widen(item.caption).c_str());
  }
  if (v.download) AppendMenuW(menu, MF_STRING, idDownload, Widen(texts::kMenuDownload).c_str());
  if (v.cancelTask) AppendMenuW(menu, MF_STRING, idCancelTask, Widen(texts::kMenuCancelTask).c_str());
  if (v.shortcuts) AppendMenuW(menu, MF_STRING, idShortcuts, Widen(texts::kMenuShortcuts).c_str());
  AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(pe), Widen(texts::kMenuPEVersion).c_str());
  AppendMenuW(menu, MF_STRING, idMakeIso, Widen(texts::kMenuMakeIso).c_str());
  if (v.separator) AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, idAbout, Widen(texts::kMenuAbout).c_str());
  AppendMenuW(menu, MF_STRING, idExit, Widen(texts::kMenuExit).c_str());

  const TRect& b = MenuButton().BoundsRect();
  POINT at{b.left, b.bottom};
  ClientToScreen(Handle(), &at);
  SetForegroundWindow(Handle());
  UINT cmd = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_NONOTIFY,
                            at.x, at.y, 0, Handle(), nullptr);
  DestroyMenu(menu);  // the submenu goes with it
  switch (cmd) {
    case idDownload:
      if (worker_->IsBusy()) break;
      if (Ask(texts::kAskDownloadAll, false) == mrNo) break;
      if (Status started = worker_->StartTask(tkUpdateComponents); !started)
        ShowMessage(started.error().text);
      break;
    case idCancelTask:
      // Offered only with a prepared PE task, which the local PE manager brings.
      break;
    case idShortcuts:
      CreateShortcutsFromMenu();
      break;
    case idMakeIso:
      MakeIsoFromMenu();
      break;
    case idAbout:
      ShowAbout();
      break;
    case idExit:
      Close();
      break;
    default:
      if (cmd > idPEBase) ChoosePEVersion(static_cast<uint8_t>(cmd - idPEBase));
      break;
  }
}

void TVKRUSBTool::ChoosePEVersion(uint8_t generation) {
  if (worker_->IsBusy()) return;
  TPEChoice c = ui::ChoosePEVersion(generation, IsUefiBoot(), config_.MaxPEVersion);
  if (c.refused) {
    ShowMessage(c.text);
    return;
  }
  if (c.ask && Ask(c.text, false) == mrNo) return;
  if (generation == 1) {
    // The old generation boots from the system's boot partition: it is selected in the list.
    if (auto boot = worker_->DiskManager().FindBootPartition()) {
      for (size_t i = 0; i < lists_.partitions.size(); ++i) {
        if (lists_.partitions[i].partition.DriveLetter == boot->DriveLetter)
          SendMessageW(partitionBox_, CB_SETCURSEL, i, 0);
      }
    }
  }
  EnableWindow(partitionBox_, generation != 1 ? TRUE : FALSE);
  if (Status s = config_.SetPEVersion(generation); !s.ok()) {
    ShowMessage(s.error().text);
    return;
  }
  // Whether a local PE entry is installed is the local PE manager's answer, which this build does
  // not have; the "reinstall the local mode" notice comes with it.
}

void TVKRUSBTool::MakeIsoFromMenu() {
  std::string target = MenuIsoTarget(config_.IsoOutputPath());
  if (Ask(target, true) != mrOk) return;
  LockFeatures();
  SetEnabledDeep(Handle(), false);
  Status started = worker_->StartTask(tkMakeIso, [&](TTaskThread& task) {
    task.ParamsAs<TMakeIsoParams>().TargetPath = target;
  });
  if (!started) {
    SetEnabledDeep(Handle(), true);
    UnlockFeatures();
    ShowMessage(started.error().text);
  }
}

void TVKRUSBTool::CreateShortcutsFromMenu() {
  const std::string& exe = config_.Environment().exePath;
  Status a = config_.CreateStartMenuShortcut(exe);
  Status b = config_.CreateDesktopShortcut(exe);
  if (!a.ok()) ShowMessage(a.error().text);
  else if (!b.ok()) ShowMessage(b.error().text);
}

void TVKRUSBTool::ShowAbout() {
  // The about dialog with the maker's pages comes with the software page; until then the menu
  // item names the program and its version.
  ShowMessage(std::string(texts::kMainCaption) + "\r\n" + texts::kVersionPrefix +
              FileVersionOf(config_.Environment().exePath));
}

}  // namespace vk::ui::win
