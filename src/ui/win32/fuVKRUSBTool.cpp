/*
 * Builds the main window and runs its page switching, message boxes and closing. A feature
 * button's click goes to FeatureClicked, which asks switch_ for a decision and then swaps the
 * pages to match. ShowPage changes the page without such a decision, for progress that arrives
 * from the worker. Create has to succeed before ShowFirst, which uses the pages and worker_.
 * Closing runs through CloseQuery twice before Destroyed ends the worker and the message loop.
 */
#include "ui/win32/fuVKRUSBTool.h"

#include "app/uAppConfig.h"
#include "app/uEnvFunctions.h"
#include "app/uFileFunctions.h"
#include "engine/uWorkThread.h"
#include "platform/Privilege.h"
#include "platform/Window.h"
#include "platform/win32/WinText.h"
#include "ui/uUiTexts.h"
#include "ui/win32/uMessageBoxEx.h"

namespace vk::ui::win {

using platform::win::Widen;

namespace {

constexpr const char* kFrontIsCosmetic = "a window left behind others is still shown and usable";

// Both tables are indexed by TFeature, as are featureButtons_ and featureIcons_, so a change in
// that enum's order must be repeated here.
const wchar_t* const kFeatureIcons[kFeatureCount] = {L"IconUSB", L"IconLocal", L"IconReinstall",
                                                     L"IconBackup", L"IconSoft"};
const char* const kFeatureCaptions[kFeatureCount] = {texts::kUSB, texts::kLocal, texts::kReinstall,
                                                     texts::kBackupRestore, texts::kSoft};

}  // namespace

// softPage_ keeps the switch's answer, so that CreateFeatureButtons and CreatePages agree on
// whether the software page exists.
TVKRUSBTool::TVKRUSBTool(TAppConfig& config, platform::Dispatcher& dispatcher)
    : config_(config),
      dispatcher_(dispatcher),
      switch_(!IsWinPE() && config.InstalledEdition) {
  softPage_ = switch_.HasFeature(ftSoft);
}

// Members are destroyed in reverse order of declaration, which would free pages_ before worker_;
// the explicit reset turns that round.
TVKRUSBTool::~TVKRUSBTool() {
  // The worker goes before the pages its events reach.
  worker_.reset();
}

// The order matters: the container and the task bar need the window's handle, and the worker's
// event handlers use usbPage_ and progressPage_, so the pages come before the worker. The events
// are connected while the worker is not yet running.
Status TVKRUSBTool::Create() {
  TFormParams p;
  p.className = kMainWindowClass;
  p.caption = texts::kMainCaption;
  if (Status s = TBaseSkin::Create(p); !s.ok()) return s;
  // The logo carries the program's name where the caption label would stand.
  CaptionLabel().SetVisible(false);
  SetDropShadow(true);
  logo_ = std::make_unique<TImage>(this);
  logo_->SetBounds(24, 25, 241, 51);
  logo_->SetPicture(ResourcePicture(L"Logo"));
  CreateFeatureButtons();
  CreateBottomLine();
  if (Status s = CreatePages(); !s.ok()) return s;
  DismPrepared = false;
  worker_ = std::make_unique<TWorkThread>(config_, dispatcher_);
  usbPage_->SetWorker(worker_.get());
  taskbar_ = std::make_unique<TTaskbarProgress>(Handle());
  ConnectWorkerEvents();
  return {};
}

void TVKRUSBTool::CreateFeatureButtons() {
  TPicture normal = ResourcePicture(L"Tab");
  TPicture over = ResourcePicture(L"TabOver");
  TPicture down = ResourcePicture(L"TabDown");
  TFont f;
  f.color = clWhite;
  f.size = 11;
  // Button 2, for example, starts at x = 288 and its icon at 312. The icon covers 24 to 52 within
  // the button, which the caption offset of 60 clears.
  for (int i = 0; i < kFeatureCount; ++i) {
    auto& b = featureButtons_[i];
    b = std::make_unique<TImageButton>(this);
    b->SetBounds(i * 144, 95, 144, 45);
    b->ButtonType = btDown;
    b->SetStretch(true);
    b->PngNormal = normal;
    b->PngOver = over;
    b->PngClick = down;
    b->PngDown = down;
    b->PngDisable = normal;
    b->SetFont(f);
    b->CaptionXOffset = 60;
    b->Alignment = taLeftJustify;
    b->SetCaption(kFeatureCaptions[i]);
    b->OnClick = [this, i](TGraphicControl&) { FeatureClicked(static_cast<TFeature>(i)); };
    auto& icon = featureIcons_[i];
    icon = std::make_unique<TImage>(this);
    icon->SetBounds(i * 144 + 24, 95 + 8, 28, 28);
    icon->SetPicture(ResourcePicture(kFeatureIcons[i]));
  }
  // The button is hidden and not left out, because ApplyPressedButtons and the lock methods go
  // through the whole array without a null test.
  if (!softPage_) {
    featureButtons_[ftSoft]->SetVisible(false);
    featureIcons_[ftSoft]->SetVisible(false);
  }
}

Status TVKRUSBTool::CreatePages() {
  // The container fills the space between the feature buttons, which end at 95 + 45 = 140, and the
  // bottom bar, which starts at 140 + 386 = 526.
  pnlContainer_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 1,
                                  140, 718, 386, Handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!pnlContainer_) return platform::win::LastWin32Error("CreateWindowEx (container)");
  struct PageSpec {
    TPage page;
    const char* title;  // the navigation bar's title; none for the USB page itself
  };
  const PageSpec specs[] = {{pgUSB, nullptr},
                            {pgLocal, texts::kLocal},
                            {pgProgress, texts::kUSB},
                            {pgReinstall, texts::kReinstall},
                            {pgBackupRestore, texts::kBackupRestore},
                            {pgSoft, texts::kSoft}};
  for (const PageSpec& s : specs) {
    // The slot in pages_ stays null, which is why ShowPage and FeatureClicked test a page before
    // using it.
    if (s.page == pgSoft && !softPage_) continue;
    std::unique_ptr<TContainerForm> page;
    if (s.page == pgUSB) {
      auto usb = std::make_unique<TUSBDevice>(config_);
      if (Status st = usb->Create(pnlContainer_, PageWindowId(s.page)); !st.ok()) return st;
      usb->OnBringToFront = [this] {
        Show();
        IgnoreFailure(platform::BringToFront(Handle()), kFrontIsCosmetic);
      };
      // The typed pointer is taken before the move; pages_ owns the page from then on.
      usbPage_ = usb.get();
      page = std::move(usb);
    } else if (s.page == pgProgress) {
      auto progress = std::make_unique<TProgressForm>(config_);
      if (Status st = progress->Create(pnlContainer_, PageWindowId(s.page), s.title); !st.ok())
        return st;
      // Returning presses a feature button instead of calling ShowPage, so the switch decides and
      // the pressed button follows. Any target but pgLocal leads to the USB page.
      progress->OnReturn = [this](TPage target) {
        featureButtons_[target == pgLocal ? ftLocal : ftUSB]->Click();
      };
      progressPage_ = progress.get();
      page = std::move(progress);
    } else {
      page = std::make_unique<TContainerForm>();
      if (Status st = page->Create(pnlContainer_, 0, 0, texts::kMainCaption, PageWindowId(s.page));
          !st.ok())
        return st;
      page->AddNavigationBar(s.title);
    }
    if (TNavigationBar* bar = page->NavigationBar())
      bar->BackButton().OnClick = [this](TGraphicControl&) { featureButtons_[ftUSB]->Click(); };
    pages_[s.page] = std::move(page);
  }
  // The local page's partition list.
  HFONT listFont = Fonts().Get(TFont{}, SkinFontName());
  // Made after the loop because its parent is the local page. For a drop-down list the height of
  // 240 includes the opened list, not just the closed box.
  partitionBox_ = CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP |
                                                         CBS_DROPDOWNLIST,
                                  150, 80, 420, 240, pages_[pgLocal]->Handle(), nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
  if (partitionBox_) SendMessageW(partitionBox_, WM_SETFONT, reinterpret_cast<WPARAM>(listFont), TRUE);
  return {};
}

void TVKRUSBTool::CreateBottomLine() {
  bottomImage_ = std::make_unique<TImage>(this);
  bottomImage_->SetBounds(0, 526, 720, 32);
  bottomImage_->SetPicture(ResourcePicture(L"BottomBar"));
  TFont small;
  small.size = 8;
  small.color = kStatusColor;
  auto label = [&](int x) {
    auto l = std::make_unique<TLabel>(this);
    l->SetBounds(x, 526, 10, 32);
    l->SetFont(small);
    return l;
  };
  lblVersion_ = label(24);
  lblVersion_->SetFont(TFont{});
  TFont version;
  version.color = kStatusColor;
  lblVersion_->SetFont(version);
  lblVersion_->SetCaption(std::string(texts::kVersionPrefix) + FileVersionOf(config_.Environment().exePath));
  lblNewVersion_ = label(183);
  // Stands at the same place as lblNewVersion_, so it starts hidden.
  lblDownNew_ = label(183);
  TFont link = small;
  link.color = clNavy;
  link.underline = true;
  lblDownNew_->SetFont(link);
  lblDownNew_->SetCaption(texts::kDownNew);
  lblDownNew_->TakesClicks = true;
  lblDownNew_->SetVisible(false);
  lblHotkey1_ = label(500);
  lblHotkey1_->SetCaption(texts::kHotkey1);
  lblHotkey1_->SetVisible(false);
  lblHotkey2_ = label(696);
  lblHotkey2_->Alignment = taRightJustify;
  lblHotkey2_->SetVisible(false);
}

// Only the first call selects a page and starts the worker; later calls just show the window.
// UpdateWindow paints at once, ahead of the page switch and the scans.
void TVKRUSBTool::ShowFirst() {
  if (firstShown_) {
    Show();
    return;
  }
  firstShown_ = true;
  Show();
  UpdateWindow(Handle());
  // The copy started by the installer comes to the front.
  if (config_.Environment().args.size() == 1)
    IgnoreFailure(platform::BringToFront(Handle()), kFrontIsCosmetic);
  featureButtons_[ftUSB]->Click();
  worker_->SetRunning(true);
  worker_->StartupScans();
}

// The switch holds which button is down. FeatureClicked calls this after each decision, so a
// refused click also leaves the buttons as the switch has them.
void TVKRUSBTool::ApplyPressedButtons() {
  for (int i = 0; i < kFeatureCount; ++i) featureButtons_[i]->SetDown(switch_.Pressed(TFeature(i)));
}

// The old page is read before the switch learns of the new one. Going from the local page to the
// progress page hides just the local page; asking for the current page shows it again, since the
// first test wins. The pressed buttons are not touched.
void TVKRUSBTool::ShowPage(TPage page) {
  std::optional<TPage> before = switch_.Current();
  switch_.ShowPage(page);
  for (int i = 0; i < kPageCount; ++i) {
    if (!pages_[i]) continue;
    if (i == page) pages_[i]->Show();
    else if (before && i == *before) pages_[i]->Hide();
  }
}

void TVKRUSBTool::FeatureClicked(TFeature feature) {
  std::optional<TPage> before = switch_.Current();
  TSwitchFacts facts;
  facts.singleFixedDisk = config_.SingleFixedDisk;
  // The download engine (which would also count here) is not part of this build.
  facts.busy = worker_ && worker_->IsBusy();
  TSwitchDecision d = switch_.Click(feature, facts);
  ApplyPressedButtons();
  // Any other outcome leaves the visible page alone. Hiding comes before showing, so a page
  // switched to itself ends up shown.
  if (d.outcome == TSwitchOutcome::Switched) {
    std::optional<TPage> now = switch_.Current();
    if (before && pages_[*before]) pages_[*before]->Hide();
    if (now && pages_[*now]) pages_[*now]->Show();
  }
  // The message comes last because its box waits for the user, and by then the buttons and the
  // page are already settled.
  if (!d.message.empty()) ShowMessage(d.message);
}

// On the buttons the lock is a flag, not a count: ProgressArrived sets it again with each record
// it shows, and a single UnlockFeatures clears it.
void TVKRUSBTool::LockFeatures() {
  switch_.Lock();
  for (auto& b : featureButtons_) b->AllowClick = false;
}

void TVKRUSBTool::UnlockFeatures() {
  switch_.Unlock();
  for (auto& b : featureButtons_) b->AllowClick = true;
}

int TVKRUSBTool::ShowMessage(const std::string& text) {
  // After the window has gone (a task ending while the worker is freed) nobody is left to tell.
  if (!Handle()) return mrCancel;
  // A standard dialog left open over the window is answered "No" first.
  HWND popup = GetLastActivePopup(Handle());
  // GetLastActivePopup returns the window itself when it has no popup, hence the comparison.
  // Sixteen characters hold the dialog class name and its terminator; a longer class name is cut
  // short and cannot match.
  wchar_t cls[16] = {};
  if (popup && popup != Handle() && GetClassNameW(popup, cls, 16) && wcscmp(cls, L"#32770") == 0)
    SendMessageW(popup, WM_COMMAND, IDNO, 0);
  return MessageBoxEx().Execute(Handle(), Caption(), text, mtInformation, Buttons({mbOK}), {}, {}, 0);
}

// The result is mrOk or mrCancel with okCancel, otherwise mrYes or mrNo. Without a window both
// kinds give mrCancel.
int TVKRUSBTool::Ask(const std::string& text, bool okCancel) {
  if (!Handle()) return mrCancel;
  return MessageBoxEx().Execute(Handle(), Caption(), text, mtConfirmation,
                                okCancel ? Buttons({mbOK, mbCancel}) : Buttons({mbYes, mbNo}), {}, {}, 0);
}

// False stops the current close request. A refusal while busy leaves closeCheck_ set, so the next
// request is checked again; RebootOnExit skips the busy test.
bool TVKRUSBTool::CloseQuery() {
  if (!closeCheck_) return true;
  if (!RebootOnExit && worker_ && worker_->IsBusy()) {
    ShowMessage(texts::kBusy);
    return false;
  }
  // The first request hides the window and lets the download engine stop; its stop closes the
  // window for real. This build has no download engine, so nothing is left to wait for and the
  // real close follows at once.
  Hide();
  closeCheck_ = false;
  // Posted, not sent, so that this request is finished before the second one arrives; that one
  // finds closeCheck_ false and passes.
  PostMessageW(Handle(), WM_CLOSE, 0, 0);
  return false;
}

void TVKRUSBTool::Destroyed() {
  worker_.reset();  // cancels every task and waits for them
  // Windows refuses a restart unless the shutdown privilege is enabled in the process token. If
  // enabling it fails, the program simply quits.
  if (RebootOnExit && platform::AdjustPrivilege("SeShutdownPrivilege", true).ok())
    ExitWindowsEx(EWX_REBOOT, 0xFFFF);
  PostQuitMessage(0);
}

bool TVKRUSBTool::HandleMessage(UINT msg, WPARAM, LPARAM, LRESULT& result) {
  if (msg == kMsgShowUpdateDialog || msg == kMsgShowSmallProgressDialog) {
    // The update dialog and the small progress dialog belong to windows that are not part of
    // this build yet; the deferral arrives and finds no dialog to show.
    result = 0;
    return true;
  }
  return false;
}

}  // namespace vk::ui::win
