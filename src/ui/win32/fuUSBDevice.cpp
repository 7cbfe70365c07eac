/*
 * Runs the USB page: it lists the sticks, keeps the placeholder line in step with them and turns
 * clicks into worker tasks. FillDevices stores the entries and tags each line with its place, and
 * SelectedDevice turns the tag of the chosen line back into an entry. An action on a stick first
 * finds the entry, then runs CheckStick, then asks its question if it has one, and then starts.
 * Upgrade, test and personalisation switch their button off before the start; the matching "Ended"
 * method switches it on again, or the click handler does when the start is refused.
 */
#include "ui/win32/fuUSBDevice.h"

#include <algorithm>

#include "app/uAppConfig.h"
#include "app/uEnvFunctions.h"
#include "disk/uDiskIdentity.h"
#include "disk/uDiskManager.h"
#include "engine/uMakeStickTask.h"
#include "engine/uMakeStickTexts.h"
#include "engine/uTaskKinds.h"
#include "engine/uTaskParams.h"
#include "engine/uTaskThread.h"
#include "engine/uWorkThread.h"
#include "platform/win32/WinText.h"
#include "ui/uUiTexts.h"
#include "ui/win32/uMessageBoxEx.h"

namespace vk::ui::win {

using platform::win::Narrow;
using platform::win::Widen;

namespace {

// The stick check's free space on the system drive: 1 GiB.
constexpr uint64_t kSystemSpaceNeeded = 1073741824ull;
// Layout of the five action buttons: one row under the boxes.
constexpr int kButtonLeft = 51, kButtonTop = 236, kButtonWidth = 112, kButtonHeight = 42,
              kButtonGap = 14;

// Gives an empty string for index -1 (nothing selected), for an empty line and when the box
// reports an error, which is also negative.
std::string ComboText(HWND box, LRESULT index) {
  if (index < 0) return {};
  LRESULT n = SendMessageW(box, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (n <= 0) return {};
  // CB_GETLBTEXT writes a closing null that the length leaves out: a line of 5 characters needs
  // room for 6 and is then cut back to 5.
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(n));
  return Narrow(text);
}

// Gives -1 when no line is selected, so callers must handle that before using it as an index.
int Selected(HWND box) { return static_cast<int>(SendMessageW(box, CB_GETCURSEL, 0, 0)); }

TMsgDlgButtons ButtonsOf(TQuestionButtons b) {
  switch (b) {
    case qbYesNo: return Buttons({mbYes, mbNo});
    case qbYesNoCancel: return Buttons({mbYes, mbNo, mbCancel});
    default: return Buttons({mbOK, mbCancel});
  }
}

TMsgDlgBtn ButtonOf(TQuestionAnswer a) {
  switch (a) {
    case qaYes: return mbYes;
    case qaNo: return mbNo;
    case qaOk: return mbOK;
    default: return mbCancel;
  }
}

// A result other than yes, no or OK counts as cancel, so a box left without a clear answer does
// not pass for consent.
TQuestionAnswer AnswerOf(int modalResult) {
  switch (modalResult) {
    case mrYes: return qaYes;
    case mrNo: return qaNo;
    case mrOk: return qaOk;
    default: return qaCancel;
  }
}

}  // namespace

TUSBDevice::TUSBDevice(TAppConfig& config) : config_(config) {}

Status TUSBDevice::Create(HWND parent, int id) {
  if (Status s = TContainerForm::Create(parent, 0, 0, texts::kMainCaption, id); !s.ok()) return s;
  TFont labelFont;
  labelFont.size = 10;
  auto label = [&](std::unique_ptr<TLabel>& l, int x, int y, const char* text) {
    l = std::make_unique<TLabel>(this);
    l->SetBounds(x, y, 80, 24);
    l->SetFont(labelFont);
    l->SetCaption(text);
  };
  label(Label1, 60, 64, texts::kSelectDevice);
  label(Label2, 60, 124, texts::kBootMode);
  label(Label3, 370, 124, texts::kPartitionFormat);
  AddButton(btnMake, 0, texts::kMake).OnClick = [this](TGraphicControl&) { btnMakeClick(); };
  TFont makeFont = btnMake->Font();
  makeFont.size = 12;
  btnMake->SetFont(makeFont);
  AddButton(btnUpdate, 1, texts::kUpgrade).OnClick = [this](TGraphicControl&) { btnUpdateClick(); };
  AddButton(btnReset, 2, texts::kReset).OnClick = [this](TGraphicControl&) { btnResetClick(); };
  AddButton(btnTest, 3, texts::kTest).OnClick = [this](TGraphicControl&) { btnTestClick(); };
  AddButton(btnCustom, 4, texts::kCustom).OnClick = [this](TGraphicControl&) { btnCustomClick(); };

  // The device box starts empty; the cbbUSBDeviceChange call at the end of Create deals with its
  // placeholder.
  cbbUSBDevice = AddBox(kDeviceBoxId, 150, 60, 470, {});
  cbbUSBMode = AddBox(kModeBoxId, 150, 120, 180, BootModeItems());
  cbbFileSystem = AddBox(kFileSystemBoxId, 460, 120, 160, FileSystemItems());
  // CB_SETCURSEL sends no CBN_SELCHANGE, so these first choices do not reach cbbFileSystemSelect
  // and LastFileSystem has to be set by hand.
  SendMessageW(cbbUSBMode, CB_SETCURSEL, 0, 0);
  SendMessageW(cbbFileSystem, CB_SETCURSEL, kInitialFileSystem, 0);
  LastFileSystem = kInitialFileSystem;

  chkVerify = std::make_unique<TImageCheckBox>(this);
  chkVerify->SetBounds(150, 176, 140, 17);
  chkVerify->PngCheckBox = ResourcePicture(L"CheckBox");
  chkVerify->SetFont(labelFont);
  chkVerify->SetCaption(texts::kVerifyAfterWrite);
  // Set before the handler is attached, so that showing the stored choice cannot write it back.
  chkVerify->SetChecked(ReadVerifyChoice(config_.ConfigFile));
  chkVerify->OnClick = [this](TGraphicControl&) {
    // A choice that cannot be stored still holds for this run; the next start reads the old one.
    IgnoreFailure(StoreVerifyChoice(config_.ConfigFile, chkVerify->Checked()),
                  "the choice still holds for this run");
  };
  cbbUSBDeviceChange();
  return {};
}

TImageButton& TUSBDevice::AddButton(std::unique_ptr<TImageButton>& b, int index, const char* caption) {
  b = std::make_unique<TImageButton>(this);
  // A step is 112 + 14 = 126 pixels: button 0 starts at 51 and button 4 at 555. The last one ends
  // at 667, which leaves 51 pixels on the right of the 718-pixel page as well.
  b->SetBounds(kButtonLeft + index * (kButtonWidth + kButtonGap), kButtonTop, kButtonWidth,
               kButtonHeight);
  b->SetStretch(true);
  b->PngNormal = ResourcePicture(L"ActionButton");
  b->PngOver = ResourcePicture(L"ActionButtonOver");
  b->PngClick = ResourcePicture(L"ActionButtonDown");
  b->PngDown = b->PngClick;
  b->PngDisable = ResourcePicture(L"ActionButtonDisable");
  TFont f;
  f.color = clWhite;
  f.size = 11;
  b->SetFont(f);
  b->DisabledFontColor = clWhite;
  b->SetCaption(caption);
  return *b;
}

HWND TUSBDevice::AddBox(int id, int left, int top, int width, const std::vector<std::string>& items) {
  // For a drop-down box the height of 240 includes the opened list, not just the closed field. A
  // child window passes its identifier in the menu parameter.
  HWND box = CreateWindowExW(0, L"COMBOBOX", L"",
                             WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST,
                             left, top, width, 240, Handle(),
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                             GetModuleHandleW(nullptr), nullptr);
  if (!box) return nullptr;
  SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(Fonts().Get(TFont{}, SkinFontName())), TRUE);
  for (const std::string& item : items)
    SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(item).c_str()));
  return box;
}

HWND TUSBDevice::Owner() const { return GetAncestor(Handle(), GA_ROOT); }

// Returns the dialog's modal result. A box without a question has just an OK button, so most
// callers ignore the result; for a question it goes through AnswerOf.
int TUSBDevice::ShowBox(const TBoxSpec& box) {
  const std::string& title = box.title.empty() ? Caption() : box.title;
  if (!box.question)
    return MessageBoxEx().Execute(Owner(), title, box.text, mtInformation, Buttons({mbOK}), {}, {}, 0);
  return MessageBoxEx().ExecuteFocused(Owner(), title, box.text, mtConfirmation,
                                       ButtonsOf(box.buttons), ButtonOf(box.focused));
}

bool TUSBDevice::HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  // A change in the mode box needs no work here, because btnMakeClick reads that box when a build
  // starts.
  if (msg == WM_COMMAND && HIWORD(wp) == CBN_SELCHANGE) {
    HWND from = reinterpret_cast<HWND>(lp);
    if (from == cbbUSBDevice && !changeDetached_) cbbUSBDeviceChange();
    if (from == cbbFileSystem) cbbFileSystemSelect();
    result = 0;
    return true;
  }
  return TContainerForm::HandleMessage(msg, wp, lp, result);
}

void TUSBDevice::FillDevices(const TDeviceLists& lists) {
  devices_ = lists.devices;
  // While this is set, HandleMessage ignores changes of the device box, so the placeholder logic
  // does not run on a half-filled list. It runs once below, on the finished one.
  changeDetached_ = true;
  SendMessageW(cbbUSBDevice, CB_RESETCONTENT, 0, 0);
  for (size_t i = 0; i < devices_.size(); ++i) {
    LRESULT at = SendMessageW(cbbUSBDevice, CB_ADDSTRING, 0,
                              reinterpret_cast<LPARAM>(Widen(devices_[i].text).c_str()));
    // Each line carries its entry's place (1-based); the placeholder line carries none.
    SendMessageW(cbbUSBDevice, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i + 1));
  }
  // With a negative index the box stays without a selection after the reset.
  if (lists.selectedDevice >= 0)
    SendMessageW(cbbUSBDevice, CB_SETCURSEL, static_cast<WPARAM>(lists.selectedDevice), 0);
  changeDetached_ = false;
  cbbUSBDeviceChange();
  RedrawWindow(cbbUSBDevice, nullptr, nullptr, RDW_INVALIDATE);
}

// Reads back all lines of the box and lets DevicePlaceholderEdit decide whether the placeholder
// must be added, taken out or left as it is. It works from the box's contents, so it can be called
// after any change to them.
void TUSBDevice::cbbUSBDeviceChange() {
  changeDetached_ = true;
  std::vector<std::string> items;
  LRESULT n = SendMessageW(cbbUSBDevice, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) items.push_back(ComboText(cbbUSBDevice, i));
  TPlaceholderEdit edit = DevicePlaceholderEdit(items);
  if (edit.insert) {
    LRESULT at = SendMessageW(cbbUSBDevice, CB_ADDSTRING, 0,
                              reinterpret_cast<LPARAM>(Widen(texts::kInsertStick).c_str()));
    // Tag 0 matches no entry, which is how SelectedDevice tells the placeholder from a stick.
    SendMessageW(cbbUSBDevice, CB_SETITEMDATA, static_cast<WPARAM>(at), 0);
    SendMessageW(cbbUSBDevice, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    RedrawWindow(cbbUSBDevice, nullptr, nullptr, RDW_INVALIDATE);
  } else if (edit.removeFirst) {
    // Read before the deletion, which moves the lines up by one: selection 2 becomes 1, while 0 or
    // -1 ends on the first line.
    int selected = Selected(cbbUSBDevice);
    SendMessageW(cbbUSBDevice, CB_DELETESTRING, 0, 0);
    SendMessageW(cbbUSBDevice, CB_SETCURSEL, static_cast<WPARAM>(selected > 0 ? selected - 1 : 0), 0);
  }
  changeDetached_ = false;
}

void TUSBDevice::cbbFileSystemSelect() {
  int index = Selected(cbbFileSystem);
  // ChooseFileSystem gets the previous choice along with the new one, and its answer holds the
  // index to keep. The exFAT test is passed as a function, so the rule can call it when it needs
  // it.
  TFileSystemChoice c = ChooseFileSystem(ComboText(cbbFileSystem, index), index, LastFileSystem,
                                         [](std::string& message) { return ExFatSupported(message); });
  if (!c.refusal.empty()) {
    // The system's own reason, with the error icon and the main window's caption.
    MessageBoxEx().Execute(Owner(), texts::kMainCaption, c.refusal, mtError, Buttons({mbOK}), {}, {}, 0);
    // This message sends no selection change, so putting the box back does not call this method
    // again.
    SendMessageW(cbbFileSystem, CB_SETCURSEL, static_cast<WPARAM>(c.index), 0);
  }
  LastFileSystem = c.index;
}

std::string TUSBDevice::DeviceText() const {
  return ComboText(cbbUSBDevice, Selected(cbbUSBDevice));
}

const TDeviceEntry* TUSBDevice::SelectedDevice(bool tell) {
  int selected = Selected(cbbUSBDevice);
  // Without a selection the tag is taken as 0, the same as for the placeholder.
  LRESULT data = selected >= 0 ? SendMessageW(cbbUSBDevice, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0) : 0;
  // Tags count from 1, so tag 3 means devices_[2]. The test also turns away CB_ERR, which is
  // negative, tags past the end and entries without a disk, so callers can use `disk` without
  // testing it.
  if (data > 0 && static_cast<size_t>(data) <= devices_.size() && devices_[data - 1].disk)
    return &devices_[data - 1];
  if (tell) {
    // The device box's text is the placeholder then; an empty box says the same.
    std::string text = DeviceText();
    ShowBox({false, {}, text.empty() ? texts::kInsertStick : text});
  }
  return nullptr;
}

// Needs worker_ to be set and an entry from SelectedDevice, since neither the worker nor the disk
// is tested here. The three checks are handed over as functions, so the rule controls their order
// and whether a later one runs at all.
bool TUSBDevice::CheckStick(const TDeviceEntry& device) {
  TDiskManager& disks = worker_->DiskManager();
  const std::string program = config_.Environment().exePath;
  // The namespace is needed: the plain name would find this member function instead of the rule.
  std::string refusal = ui::CheckStick(
      {[&] { return disks.HasFreeSystemSpace(kSystemSpaceNeeded); },
       [&] { return disks.IsDiskBusy(device.disk->Number); },
       [&] { return PartitionsHoldPath(device.partitions, program); }});
  if (refusal.empty()) return true;
  ShowBox({false, {}, refusal});
  return false;
}

// `fill` sets the task's own parameters and may be null, as for the personalisation. The fills on
// this page capture locals of the click handler by reference, so they must not be kept beyond this
// call.
bool TUSBDevice::Start(uint8_t kind, const std::function<void(TTaskThread&)>& fill) {
  Status started = worker_->StartTask(kind, fill);
  if (started) return true;
  ShowBox({false, {}, started.error().text});
  return false;
}

void TUSBDevice::btnMakeClick() {
  if (!worker_) return;
  const TDeviceEntry* device = SelectedDevice(true);
  if (!device || !CheckStick(*device)) return;
  // Copied now, because `device` points into devices_, and FillDevices replaces that list.
  const TDiskRef disk = device->disk;
  const std::string text = DeviceText();
  uint8_t answer = worker_->DiskManager().CheckCapacity(disk->Number, cpNewStick,
                                                        SelectedBranchSizes(config_));
  // The capacity answer is used twice: it selects the box to show, and together with the user's
  // reply it decides whether to build and with which `efi` value.
  TBoxSpec box = CapacityBox(answer, text);
  TMakeChoice choice = MakeChoice(answer, AnswerOf(ShowBox(box)));
  if (!choice.start) return;
  // The build stops before its first write when the disk under this number is no longer the one
  // chosen here; the identity read now is the one the user saw.
  Result<TDiskIdentity> identity = ReadDiskIdentity(disk->Number);
  if (!identity.ok()) {
    // The user's text first; the system's reason after it tells a technician what failed.
    ShowBox({false, {}, std::string(kTextStickDiskUnreadable) + " " + identity.error().text});
    return;
  }
  TStickChoice stick;
  stick.disk = disk;
  // No selection (-1) becomes 0, the first entry; cast directly to uint8_t it would turn into 255.
  stick.mode = static_cast<uint8_t>(std::max(0, Selected(cbbUSBMode)));
  stick.scheme = config_.DefaultMode;
  stick.fileSystem = static_cast<uint8_t>(std::max(0, Selected(cbbFileSystem)));
  stick.efi = choice.efi;
  stick.verify = chkVerify->Checked();
  stick.identity = *identity;
  if (Status started = worker_->StartMakeStick(stick); !started)
    ShowBox({false, {}, started.error().text});
}

void TUSBDevice::btnUpdateClick() {
  if (!worker_) return;
  const TDeviceEntry* device = SelectedDevice(true);
  if (!device || !CheckStick(*device)) return;
  const TDiskRef disk = device->disk;
  const std::string text = DeviceText();
  // Switched off before the start, so that a second click cannot ask for another upgrade. A
  // refused start brings no later end, so the button is given back below.
  btnUpdate->SetEnabled(false);
  TUpgradeChoice upgrade;
  upgrade.disk = disk;
  upgrade.caption = text;
  if (Status started = worker_->StartConfirmUpgrade(upgrade); !started) {
    ShowBox({false, {}, started.error().text});
    btnUpdate->SetEnabled(true);
  }
}

void TUSBDevice::UpgradeEnded() { btnUpdate->SetEnabled(true); }

void TUSBDevice::btnResetClick() {
  if (!worker_) return;
  const TDeviceEntry* device = SelectedDevice(true);
  if (!device || !CheckStick(*device)) return;
  const TDiskRef disk = device->disk;
  // Only an explicit OK goes on; the question names the stick by its line in the device box.
  if (AnswerOf(ShowBox(ResetBox(DeviceText()))) != qaOk) return;
  Start(tkRestoreStick, [&](TTaskThread& task) { task.Disk = disk; });
}

void TUSBDevice::btnTestClick() {
  if (!worker_ || !SelectedDevice(true)) return;
  HMENU pmTest = CreatePopupMenu();
  if (!pmTest) return;
  std::vector<std::string> items = AutoHotkeys(TestMenuItems());
  // Identifiers start at 1 because TrackPopupMenu with TPM_RETURNCMD returns 0 when the menu is
  // closed without a choice. The second item has identifier 2 and is passed on as firmware 1.
  for (size_t i = 0; i < items.size(); ++i)
    AppendMenuW(pmTest, MF_STRING, i + 1, Widen(items[i]).c_str());
  // At the button's lower left corner.
  POINT at{btnTest->Left(), btnTest->Top() + btnTest->Height()};
  // The button's position is relative to the page, but TrackPopupMenu expects screen coordinates.
  ClientToScreen(Handle(), &at);
  UINT chosen = static_cast<UINT>(TrackPopupMenu(pmTest, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD,
                                                 at.x, at.y, 0, Handle(), nullptr));
  DestroyMenu(pmTest);
  if (chosen >= 1 && chosen <= items.size()) TestItemClick(static_cast<uint8_t>(chosen - 1));
}

void TUSBDevice::TestItemClick(uint8_t firmware) {
  // Looked up afresh, not taken over from btnTestClick: messages are handled while the menu is
  // open, so the device list may have changed by then. The worker is not tested again, so callers
  // must have done that.
  const TDeviceEntry* device = SelectedDevice(true);
  if (!device || !CheckStick(*device)) return;
  const TDiskRef disk = device->disk;
  btnTest->SetEnabled(false);
  if (!Start(tkSimulatedBoot, [&](TTaskThread& task) {
        task.Disk = disk;
        task.ParamsAs<TSimulatedBootParams>().Firmware = firmware;
      }))
    btnTest->SetEnabled(true);
}

void TUSBDevice::SimulatedBootEnded() { btnTest->SetEnabled(true); }

void TUSBDevice::btnCustomClick() {
  if (!worker_) return;
  btnCustom->SetEnabled(false);
  // The personalisation needs no stick, so there is no device check. The busy cursor and the
  // disabled button last until PersonaliseEnded, or are undone at once when the start is refused.
  SetCursor(LoadCursorW(nullptr, IDC_APPSTARTING));
  if (!Start(tkPersonalise, nullptr)) {
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    btnCustom->SetEnabled(true);
  }
}

void TUSBDevice::PersonaliseEnded(const std::string& error) {
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  btnCustom->SetEnabled(true);
  // The main window comes to the front before the error box opens, so that the user sees the box
  // over it. An empty error text means there is nothing to report.
  if (OnBringToFront) OnBringToFront();
  if (!error.empty()) ShowBox({false, {}, error});
}

}  // namespace vk::ui::win
