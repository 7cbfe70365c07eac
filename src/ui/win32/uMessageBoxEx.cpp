/*
 * Builds a modal message box from plain Windows controls and returns the result of the pressed
 * button. Execute measures the message, creates window, buttons and check boxes, fixes the final
 * size, and then runs its own message loop until DialogProc sets the done flag. Both share one
 * TDialog on Execute's stack, reached through the window's user data. CheckStates carries the
 * check marks in and out, and focused_ holds for a single call; ExecuteChecked and ExecuteFocused
 * set these and hand over to Execute.
 */
#include "ui/win32/uMessageBoxEx.h"

#include <commctrl.h>

#include <algorithm>
#include <memory>

#include "platform/win32/WinText.h"
#include "ui/uUiTexts.h"
#include "ui/win32/uGdiPlus.h"

namespace vk::ui::win {

using platform::win::Narrow;
using platform::win::Widen;

namespace {

constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kMargin = 16;
constexpr UINT_PTR kCountdownTimer = 1;

struct TButtonInfo {
  TMsgDlgBtn button;
  int result;
  const char* caption;
};
// Execute reads this table as kButtons[button], so each entry must stand at the index equal to its
// TMsgDlgBtn value. The order is also the order of the buttons from left to right.
const TButtonInfo kButtons[] = {
    {mbYes, mrYes, texts::kButtonYes},         {mbNo, mrNo, texts::kButtonNo},
    {mbOK, mrOk, texts::kButtonOk},            {mbCancel, mrCancel, texts::kButtonCancel},
    {mbAbort, mrAbort, texts::kButtonAbort},   {mbRetry, mrRetry, texts::kButtonRetry},
    {mbIgnore, mrIgnore, texts::kButtonIgnore}, {mbAll, mrAll, texts::kButtonAll},
    {mbNoToAll, mrNoToAll, texts::kButtonNoToAll}, {mbYesToAll, mrYesToAll, texts::kButtonYesToAll},
    {mbHelp, mrHelp, texts::kButtonHelp},      {mbClose, mrClose, texts::kButtonClose},
};

// One dialog while it is shown.
struct TDialog {
  HWND hwnd = nullptr;
  HFONT font = nullptr;
  bool done = false;
  // Stays in force when the loop ends without a button, as when the program quits.
  int result = mrCancel;
  std::vector<HWND> buttons;   // shown buttons, creation order
  std::vector<int> results;    // their modal results
  std::vector<HWND> checks;    // one per check text (null for a blank one)
  HWND countdownButton = nullptr;
  std::unique_ptr<TCountdown> countdown;
};

LRESULT CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Null for messages that arrive before WM_NCCREATE has stored the pointer, and again once
  // Execute has cleared it, hence the checks below.
  auto* d = reinterpret_cast<TDialog*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
      // The pointer is the last argument of CreateWindowExW. The message must still reach
      // DefWindowProcW, whose result lets the creation go on.
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
      break;
    }
    case WM_COMMAND:
      if (!d) break;
      if (HIWORD(wp) == BN_CLICKED) {
        HWND from = reinterpret_cast<HWND>(lp);
        // The buttons all have the id 0, so the pressed one is found by its window handle. A click
        // on a check box matches none and closes nothing.
        for (size_t i = 0; i < d->buttons.size(); ++i) {
          if (d->buttons[i] == from) {
            d->result = d->results[i];
            d->done = true;
            return 0;
          }
        }
      }
      // IsDialogMessageW turns Esc into this command.
      if (LOWORD(wp) == IDCANCEL) {
        d->result = mrCancel;
        d->done = true;
        return 0;
      }
      break;
    case WM_TIMER:
      if (d && wp == kCountdownTimer && d->countdown) {
        bool ended = d->countdown->Tick();
        SetWindowTextW(d->countdownButton, Widen(d->countdown->Caption()).c_str());
        if (ended) {
          // The timer stops before the click, so no further tick can follow. The click comes back
          // as WM_COMMAND, and the result is the same as if the user had pressed the button.
          KillTimer(hwnd, kCountdownTimer);
          SendMessageW(d->countdownButton, BM_CLICK, 0, 0);
        }
        return 0;
      }
      break;
    case WM_CLOSE:
      if (d) {
        d->result = mrCancel;
        d->done = true;
      }
      // The default handling would destroy the window here, but Execute still has to read the
      // check boxes from it.
      return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      HDC dc = reinterpret_cast<HDC>(wp);
      SetBkColor(dc, RGB(255, 255, 255));
      SetTextColor(dc, ToColorRef(kTextColor));
      // The brush matches the white window class, so labels and check boxes show no grey patches.
      return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

LPCWSTR IconOf(TMsgDlgType type) {
  switch (type) {
    case mtWarning: return IDI_WARNING;
    case mtError: return IDI_ERROR;
    case mtInformation: return IDI_INFORMATION;
    case mtConfirmation: return IDI_QUESTION;
    // Without an icon the message starts at the left margin.
    case mtCustom: return nullptr;
  }
  return nullptr;
}

SIZE TextSize(HDC dc, const std::wstring& text, int maxWidth, bool wrap) {
  RECT r{0, 0, maxWidth, 0};
  // DT_CALCRECT draws nothing and only fits the rectangle to the text, in the font selected in the
  // context. For a single line maxWidth sets no limit.
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
            DT_CALCRECT | (wrap ? DT_WORDBREAK : DT_SINGLELINE));
  return {r.right, r.bottom};
}

HWND Child(HWND parent, const wchar_t* cls, const std::wstring& text, DWORD style, int x, int y,
           int w, int h, HFONT font, int id = 0) {
  HWND c = CreateWindowExW(0, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           GetModuleHandleW(nullptr), nullptr);
  if (c && font) SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  return c;
}

}  // namespace

TMessageBoxEx& MessageBoxEx() {
  // Made at the first call and shared by all callers, so CheckState and CheckStates keep their
  // values from one box to the next.
  static TMessageBoxEx box;
  return box;
}

int TMessageBoxEx::ExecuteChecked(HWND owner, const std::string& caption, const std::string& message,
                                  TMsgDlgType type, TMsgDlgButtons buttons,
                                  const std::vector<std::string>& captions,
                                  const std::string& checkText, int countdownButton) {
  CheckStates.assign(1, CheckState);
  int r = Execute(owner, caption, message, type, buttons, captions, {checkText}, countdownButton);
  // Copied back after a cancel too. When Execute gives up early the list is untouched, and
  // CheckState keeps its value.
  CheckState = !CheckStates.empty() && CheckStates[0];
  return r;
}

int TMessageBoxEx::ExecuteFocused(HWND owner, const std::string& caption,
                                  const std::string& message, TMsgDlgType type,
                                  TMsgDlgButtons buttons, TMsgDlgBtn focused) {
  // Execute takes this choice and resets it, so it holds for the one call below.
  focused_ = focused;
  return Execute(owner, caption, message, type, buttons, {}, {}, 0);
}

int TMessageBoxEx::Execute(HWND owner, const std::string& caption, const std::string& message,
                           TMsgDlgType type, TMsgDlgButtons buttonSet,
                           const std::vector<std::string>& captions,
                           const std::vector<std::string>& checkTexts, int countdownButton) {
  // The class is registered at the first call only. A failure is remembered as well, and later
  // calls then return mrCancel at once.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DialogProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kMessageFormClass;
    return RegisterClassExW(&wc) != 0;
  }();
  const int focused = focused_;
  // Reset before any early return, so that the choice cannot reach the next box; -1 stands for no
  // choice.
  focused_ = -1;
  if (!registered) return mrCancel;

  TDialog d;
  // Lives until Execute returns, which is after the window is destroyed, so the controls do not
  // outlive their font.
  TFontCache fonts;
  TFont f;
  d.font = fonts.Get(f, SkinFontName());

  // 1. The standard dialog: icon, message and the buttons of the set, laid out as usual.
  HDC screen = GetDC(nullptr);
  // The sizes are only right with the dialog's font selected; it stays so until the check boxes
  // are measured.
  HGDIOBJ oldFont = SelectObject(screen, d.font);
  std::wstring wmessage = Widen(message);
  SIZE text = TextSize(screen, wmessage, 420, true);
  LPCWSTR iconId = IconOf(type);
  // With an icon the label starts at 16 + 32 + 16 = 64, without one at 16.
  int labelLeft = iconId ? kMargin + 32 + kMargin : kMargin;
  // The taller of text and icon counts: a text 17 high ends at 33, the icon at 48, so the buttons
  // start at 48 + 16 = 64.
  int contentBottom = std::max<int>(kMargin + text.cy, iconId ? kMargin + 32 : 0);
  std::vector<TMsgDlgBtn> set;
  for (const TButtonInfo& b : kButtons) {
    if (buttonSet & (1u << b.button)) set.push_back(b.button);
  }
  // A box without a button could only be closed by its frame or Esc, so an empty set gets OK.
  if (set.empty()) set.push_back(mbOK);
  int buttonTop = contentBottom + kMargin;
  // The wider of text and button row wins. Three buttons need 3 × 87 - 12 + 32 = 281, and a text
  // 100 wide beside an icon needs only 180.
  int width = std::max<int>(labelLeft + text.cx + kMargin,
                            static_cast<int>(set.size()) * (kButtonWidth + 12) - 12 + 2 * kMargin);
  int height = buttonTop + kButtonHeight + kMargin;

  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  RECT frame{0, 0, width, height};
  AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
  // Without an owner (the start-up's messages) the box stays on top, where the user sees it.
  DWORD exStyle = WS_EX_DLGMODALFRAME | (owner ? 0 : WS_EX_TOPMOST);
  // The window is created hidden, so the later moves and size changes are not seen. The last
  // argument hands the dialog state to WM_NCCREATE.
  d.hwnd = CreateWindowExW(exStyle, kMessageFormClass,
                           Widen(caption).c_str(), style, 0, 0, frame.right - frame.left,
                           frame.bottom - frame.top, owner, nullptr, GetModuleHandleW(nullptr), &d);
  // A box that cannot be made counts as cancelled; the screen context has to be given back on this
  // path too.
  if (!d.hwnd) {
    SelectObject(screen, oldFont);
    ReleaseDC(nullptr, screen);
    return mrCancel;
  }
  if (iconId) {
    HWND icon = Child(d.hwnd, L"STATIC", L"", SS_ICON, kMargin, kMargin, 32, 32, nullptr);
    // The system's icons are shared, so nothing is destroyed afterwards.
    SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, iconId)), 0);
  }
  Child(d.hwnd, L"STATIC", wmessage, SS_LEFT | SS_NOPREFIX, labelLeft, kMargin, text.cx, text.cy, d.font);

  // 2. The extra height of the check boxes.
  int extra = CheckExtraHeight(checkTexts);

  // 3. Buttons: the first ones take the captions and move down; with captions the rest hide.
  size_t shown = captions.empty() ? set.size() : std::min(captions.size(), set.size());
  // The first button stays the default when no focus was asked for or the wanted button is not
  // shown.
  size_t defaultIndex = 0;
  for (size_t i = 0; i < shown; ++i) {
    if (static_cast<int>(set[i]) == focused) defaultIndex = i;
  }
  // Captions go to the set in table order: two captions for Yes, No and Cancel rename Yes and No,
  // and Cancel is not created.
  for (size_t i = 0; i < shown; ++i) {
    const TButtonInfo& info = kButtons[set[i]];
    std::string cap = captions.empty() ? info.caption : captions[i];
    // The left edge is 0 for now, because the final width is known only after the check boxes.
    HWND b = Child(d.hwnd, L"BUTTON", Widen(cap),
                   WS_TABSTOP | (i == defaultIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
                   0, buttonTop + extra, kButtonWidth, kButtonHeight, d.font);
    d.buttons.push_back(b);
    d.results.push_back(info.result);
    // The count-down button is numbered from 1 among the shown ones, so 0 means none.
    if (static_cast<int>(i) + 1 == countdownButton) d.countdownButton = b;
  }

  // 4.-6. Check boxes in rows and columns, and the dialog's size with them.
  int boxHeight = 17;
  if (!checkTexts.empty()) {
    // States set by the caller are kept, missing ones start unchecked and surplus ones are
    // dropped.
    CheckStates.resize(checkTexts.size(), false);
    // The callback measures with the screen context, so this must run before the font is taken out
    // of it below.
    TCheckLayout layout = LayoutCheckBoxes(checkTexts, labelLeft, buttonTop, boxHeight,
                                           [&](const std::string& s) {
                                             return static_cast<int>(TextSize(screen, Widen(s), 0, false).cx);
                                           });
    HWND tips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                                0, 0, 0, 0, d.hwnd, nullptr, GetModuleHandleW(nullptr), nullptr);
    d.checks.assign(checkTexts.size(), nullptr);
    for (size_t j = 0; j < layout.boxes.size(); ++j) {
      const TCheckPlacement& p = layout.boxes[j];
      // A blank text leaves a null in its place, so that index j means the same text in checks and
      // CheckStates.
      if (!p.present) continue;
      HWND c = Child(d.hwnd, L"BUTTON", Widen(p.caption), BS_AUTOCHECKBOX | WS_TABSTOP, p.bounds.left,
                     p.bounds.top, p.bounds.Width(), p.bounds.Height(), d.font);
      SendMessageW(c, BM_SETCHECK, CheckStates[j] ? BST_CHECKED : BST_UNCHECKED, 0);
      if (tips && !p.hint.empty()) {
        std::wstring hint = Widen(p.hint);
        TOOLINFOW ti{};
        ti.cbSize = sizeof ti;
        // The tool is named by its window handle, and the tooltip watches that window's mouse
        // messages itself, so the loop need not pass them on.
        ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        ti.hwnd = d.hwnd;
        ti.uId = reinterpret_cast<UINT_PTR>(c);
        ti.lpszText = hint.data();
        SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
      }
      d.checks[j] = c;
    }
    height += extra;
    width = DialogWidthWithChecks(width, labelLeft, layout.widestRow);
  }
  SelectObject(screen, oldFont);
  ReleaseDC(nullptr, screen);

  // 7. The buttons centred in the final width.
  std::vector<int> lefts = CentredButtonLefts(width, static_cast<int>(d.buttons.size()), kButtonWidth);
  for (size_t i = 0; i < d.buttons.size(); ++i)
    SetWindowPos(d.buttons[i], nullptr, lefts[i], buttonTop + extra, 0, 0, SWP_NOSIZE | SWP_NOZORDER);

  // The final size, centred on the owner (or the screen).
  frame = {0, 0, width, height};
  AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
  int fw = frame.right - frame.left, fh = frame.bottom - frame.top;
  RECT around;
  // A hidden or missing owner gives no useful place, so the work area of the screen is used. With
  // an owner from 100 to 900 and a box 300 wide, the left edge is 100 + (800 - 300) / 2 = 350.
  if (owner && IsWindowVisible(owner)) GetWindowRect(owner, &around);
  else SystemParametersInfoW(SPI_GETWORKAREA, 0, &around, 0);
  SetWindowPos(d.hwnd, nullptr, around.left + (around.right - around.left - fw) / 2,
               around.top + (around.bottom - around.top - fh) / 2, fw, fh, SWP_NOZORDER);

  // 8. The count-down.
  if (d.countdownButton) {
    wchar_t buf[256] = {};
    // Read back from the button, so that a caption given by the caller is counted down as well as
    // a standard one.
    GetWindowTextW(d.countdownButton, buf, 256);
    d.countdown = std::make_unique<TCountdown>(Narrow(buf), CountdownSeconds);
    SetWindowTextW(d.countdownButton, Widen(d.countdown->Caption()).c_str());
    SetTimer(d.hwnd, kCountdownTimer, 1000, nullptr);
  }

  // 9. Modal: the owner is disabled while the dialog runs its own loop.
  bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  // An owner that was already disabled is left alone, and is then not enabled at the end either.
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  ShowWindow(d.hwnd, SW_SHOW);
  // Enter presses the focused button, so the focus goes to the default one.
  if (!d.buttons.empty()) SetFocus(d.buttons[defaultIndex]);
  MSG m;
  while (!d.done) {
    BOOL got = GetMessageW(&m, nullptr, 0, 0);
    // GetMessageW returns 0 for WM_QUIT, which this inner loop has now taken from the queue.
    if (got == 0) {
      // The program is ending: the quit message goes back for the outer loop.
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    if (got < 0) break;
    // Handles Tab, Enter and Esc. A message it accepts is already processed and must not be
    // dispatched a second time.
    if (IsDialogMessageW(d.hwnd, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  // The marks must be read while the check boxes still exist. This happens after a cancel too, and
  // blank entries keep their former state.
  for (size_t j = 0; j < d.checks.size(); ++j) {
    if (d.checks[j]) CheckStates[j] = SendMessageW(d.checks[j], BM_GETCHECK, 0, 0) == BST_CHECKED;
  }
  KillTimer(d.hwnd, kCountdownTimer);
  // The owner is enabled before the box disappears; otherwise Windows could not activate it and
  // might bring another program's window to the front.
  if (ownerWasEnabled) EnableWindow(owner, TRUE);
  // Messages sent during the destruction then find no dialog state and get the default handling.
  SetWindowLongPtrW(d.hwnd, GWLP_USERDATA, 0);
  DestroyWindow(d.hwnd);
  // The owner may have been destroyed while the loop ran, so its handle is checked again.
  if (owner && IsWindow(owner)) SetActiveWindow(owner);
  return d.result;
}

}  // namespace vk::ui::win
