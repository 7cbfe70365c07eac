/*
 * Shows one running task at a time and then its outcome. The first ShowProgress after an idle time
 * begins a run: it clears the speed measurement, hides the return button and starts the timer that
 * refreshes the speed line between records. ShowEnd stops the timer, shows the result and brings
 * the button back. The last record is kept, because its kind decides both the outcome text and the
 * page to return to. Create must have succeeded before any of this, as the methods use the
 * controls without testing them.
 */
#include "ui/win32/fuProgressForm.h"

#include <shellapi.h>

#include <algorithm>
#include <climits>

#include "app/uAppConfig.h"
#include "platform/Clock.h"
#include "platform/win32/WinText.h"
#include "ui/uUiTexts.h"
#include "ui/win32/uMessageBoxEx.h"

namespace vk::ui::win {

using platform::win::Widen;

namespace {
// The speed line is brought up to date twice a second while a step runs.
constexpr UINT_PTR kSpeedTimer = 7201;
constexpr UINT kSpeedIntervalMs = 500;

// Records count in 64 bits but the circle gets an int: -1 becomes 0, and 5000000000 becomes
// 2147483647.
int Clamp(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, INT_MAX)); }
}  // namespace

TProgressForm::TProgressForm(TAppConfig& config) : config_(config) {}

TProgressForm::~TProgressForm() {
  // There is no window, and so no timer, when Create was never called or failed.
  if (Handle()) KillTimer(Handle(), kSpeedTimer);
}

Status TProgressForm::Create(HWND parent, int id, const std::string& title) {
  // The window keeps the main caption, which the message boxes use; `title` goes to the navigation
  // bar alone.
  if (Status s = TContainerForm::Create(parent, 0, 0, texts::kMainCaption, id); !s.ok()) return s;
  AddNavigationBar(title);
  cpbProgress = std::make_unique<TCircleProgressBar>(this, GdiPlusAvailable());
  cpbProgress->SetBounds(289, 60, 140, 140);
  cpbProgress->DisplayProgressText = false;
  cpbProgress->CircleType = cctArc;
  cpbProgress->CircleWidth = 8;
  cpbProgress->BGWidth = 8;
  cpbProgress->BGColor = RGBColor(0xE3, 0xEE, 0xF5);
  cpbProgress->CircleColor = RGBColor(0x0A, 0xA5, 0xE8);
  cpbProgress->SetPosition(0);
  Image1 = std::make_unique<TImage>(this);
  Image1->SetPicture(ResourcePicture(L"ProgressStick"));
  // Centres the picture in the circle's 140 × 140 square: one 60 pixels wide starts at 289 + 40 =
  // 329.
  Image1->SetBounds(289 + (140 - Image1->Width()) / 2, 60 + (140 - Image1->Height()) / 2,
                    Image1->Width(), Image1->Height());
  TFont status;
  status.bold = true;
  status.size = 12;
  status.color = clBlack;
  lblStatus = std::make_unique<TLabel>(this);
  lblStatus->AutoWidth = false;
  lblStatus->Alignment = taCenter;
  lblStatus->EllipsisPosition = epEndEllipsis;
  lblStatus->SetBounds(40, 218, 638, 28);
  lblStatus->SetFont(status);
  TFont small;
  small.color = kStatusColor;
  lblSpeed = std::make_unique<TLabel>(this);
  lblSpeed->AutoWidth = false;
  lblSpeed->Alignment = taCenter;
  lblSpeed->SetBounds(40, 248, 638, 22);
  lblSpeed->SetFont(small);
  btnRetune = std::make_unique<TImageButton>(this);
  btnRetune->SetBounds(299, 290, 120, 40);
  btnRetune->SetStretch(true);
  btnRetune->PngNormal = ResourcePicture(L"ActionButton");
  btnRetune->PngOver = ResourcePicture(L"ActionButtonOver");
  btnRetune->PngClick = ResourcePicture(L"ActionButtonDown");
  btnRetune->PngDisable = ResourcePicture(L"ActionButtonDisable");
  TFont white;
  white.color = clWhite;
  white.size = 11;
  btnRetune->SetFont(white);
  btnRetune->SetCaption(texts::kReturn);
  btnRetune->SetVisible(false);
  btnRetune->OnClick = [this](TGraphicControl&) { btnRetuneClick(); };
  return {};
}

void TProgressForm::SetStatus(const std::string& text, TColor color) {
  // Starts from the label's present font, so that only the colour changes and bold and size 12
  // stay.
  TFont f = lblStatus->Font();
  f.color = color;
  lblStatus->SetFont(f);
  lblStatus->SetCaption(text);
  // The page's window text is its status, so that tools reading the windows (screen readers,
  // the window tests) read what the page shows; the boxes keep the page's caption.
  SetWindowTextW(Handle(), Widen(text).c_str());
}

void TProgressForm::ShowProgress(const TTaskProgress& record) {
  // True for the first record of a run only; later records must not restart the speed measurement
  // or the timer.
  if (!running_) {
    running_ = true;
    speed_.Reset();
    btnRetune->SetVisible(false);
    SetTimer(Handle(), kSpeedTimer, kSpeedIntervalMs, nullptr);
  }
  record_ = record;
  cpbProgress->SetMax(Clamp(record.Max));
  cpbProgress->SetPosition(Clamp(record.Position));
  SetStatus(record.StatusText, clBlack);
  // The record is fed in before the line is written, so that the line already takes it into
  // account.
  speed_.Feed(record, platform::TickCount());
  UpdateSpeedLine();
}

void TProgressForm::UpdateSpeedLine() {
  // The time is read anew at each call, so the timer can refresh the line while no record arrives.
  // Outside a run the line is empty.
  lblSpeed->SetCaption(running_ ? speed_.Line(platform::TickCount()) : std::string());
}

void TProgressForm::ShowEnd(const std::string& error) {
  // Cleared before UpdateSpeedLine, which then blanks the line; it also makes the next record
  // begin a new run.
  running_ = false;
  KillTimer(Handle(), kSpeedTimer);
  UpdateSpeedLine();
  TEndDisplay end = EndDisplay(record_.Kind, error);
  SetStatus(end.text, error.empty() ? clBlack : clRed);
  btnRetune->SetVisible(true);
  btnRetune->SetEnabled(true);
  // The local page is told before the question below, which would otherwise hold it up until the
  // user answers.
  if (end.refreshLocalState && OnLocalStateChanged) OnLocalStateChanged();
  if (end.disableUninstall && OnLocalRemoved) OnLocalRemoved();
  if (!end.askTutorial) return;
  // The tutorial lives on the maker's site; without a site address there is nothing to open.
  const std::string address = TutorialAddress(config_.Settings().aboutUrl);
  if (address.empty()) return;
  int answer = MessageBoxEx().ExecuteFocused(GetAncestor(Handle(), GA_ROOT), texts::kInfoTitle,
                                             TutorialQuestion(end.text), mtConfirmation,
                                             Buttons({mbYes, mbNo}), mbNo);
  if (answer == mrYes)
    ShellExecuteW(Handle(), L"open", Widen(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void TProgressForm::SimulatedBootEnded() { btnRetune->SetEnabled(true); }

void TProgressForm::btnRetuneClick() {
  // The kind outlives the run in record_, so the button still knows its page long after the end.
  TPage page = ReturnPage(record_.Kind);
  if (OnReturn) OnReturn(page);
  btnRetune->SetVisible(false);
}

bool TProgressForm::HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  // Timers with another identifier go on to the base class.
  if (msg == WM_TIMER && wp == kSpeedTimer) {
    UpdateSpeedLine();
    result = 0;
    return true;
  }
  return TContainerForm::HandleMessage(msg, wp, lp, result);
}

}  // namespace vk::ui::win
