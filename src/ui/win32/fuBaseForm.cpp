/*
 * Connects a Win32 window to a form object and its windowless controls. Create hands the object to
 * the window, WndProc finds it again through the window's user data, and Dispatch offers each
 * message to the derived form before handling it itself. Mouse input, timers and painting are
 * passed on to the controls. Destruction runs in two steps: timers and the shadow entry go while
 * the handle is valid, then the link is cut and Destroyed is called. A hook shared by the shadowed
 * forms keeps their shadows behind them.
 */
#include "ui/win32/fuBaseForm.h"

#include <uxtheme.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdlib>

#include "platform/win32/WinText.h"
#include "ui/uCircleProgressBar.h"
#include "ui/uImageButton.h"
#include "ui/uImageProgressbar.h"
#include "ui/uStaticControls.h"
#include "ui/win32/uGdiPlusCanvas.h"

namespace vk::ui::win {

using platform::win::LastWin32Error;
using platform::win::Widen;

namespace {

constexpr UINT kSysTimer = 0x0118;
constexpr WPARAM kMoveByMouse = 0xF012;

// The forms whose shadow window the message hook keeps behind them, with the shadow once found.
struct TShadowState {
  std::map<HWND, HWND> shadows;  // form → its "SysShadow" window (null until found)
  HHOOK hook = nullptr;
};
// One state for the whole program, without a lock. The hook covers just the thread that installed
// it, so the shadowed forms belong on one thread.
TShadowState& Shadows() {
  static TShadowState state;
  return state;
}

struct TShadowSearch {
  POINT corner;
  HWND found = nullptr;
};

// Returning FALSE ends the enumeration at the first match. For a form at (100, 50), a shadow at
// (104, 54) matches and one at (120, 54) does not.
BOOL CALLBACK FindShadow(HWND hwnd, LPARAM lp) {
  auto* s = reinterpret_cast<TShadowSearch*>(lp);
  wchar_t cls[32] = {};
  GetClassNameW(hwnd, cls, 32);
  if (wcscmp(cls, L"SysShadow") != 0) return TRUE;
  RECT r;
  GetWindowRect(hwnd, &r);
  // The shadow lies a few pixels right of and below the form's corner.
  if (std::abs(r.left - s->corner.x) <= 8 && std::abs(r.top - s->corner.y) <= 8) {
    s->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

void KeepShadowBehind(HWND form) {
  auto& st = Shadows();
  auto it = st.shadows.find(form);
  // The hook reports messages of every window on the thread; this lookup drops those that are not
  // registered forms.
  if (it == st.shadows.end() || !IsWindowVisible(form)) return;
  if (!(GetClassLongPtrW(form, GCL_STYLE) & CS_DROPSHADOW)) return;
  // The remembered shadow is looked up again once its window is gone, since a stale handle would
  // move nothing.
  if (!it->second || !IsWindow(it->second)) {
    RECT r;
    GetWindowRect(form, &r);
    TShadowSearch s{{r.left, r.top}};
    EnumThreadWindows(GetCurrentThreadId(), FindShadow, reinterpret_cast<LPARAM>(&s));
    it->second = s.found;
  }
  // Passing the form as the insert-after window puts the shadow directly below it in the Z order,
  // without moving, sizing or activating anything.
  if (it->second)
    SetWindowPos(it->second, form, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

LRESULT CALLBACK ShadowHook(int code, WPARAM wp, LPARAM lp) {
  if (code == HC_ACTION) {
    const auto* m = reinterpret_cast<const CWPSTRUCT*>(lp);
    if (m->message == WM_WINDOWPOSCHANGED || m->message == WM_TIMER || m->message == kSysTimer ||
        m->message == WM_MOUSEMOVE) {
      KeepShadowBehind(m->hwnd);
    }
  }
  return CallNextHookEx(Shadows().hook, code, wp, lp);
}

}  // namespace

TBaseForm::~TBaseForm() {
  if (hwnd_) {
    // The link is cut first because the derived part of the object is already gone. The
    // destruction messages then go to DefWindowProcW, so neither HandleMessage nor Destroyed runs
    // here.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
    hwnd_ = nullptr;
  }
}

TBaseForm* TBaseForm::FromHandle(HWND hwnd) {
  wchar_t cls[64] = {};
  // The class name itself is not used; the call fails for a handle that is no window.
  if (!hwnd || !GetClassNameW(hwnd, cls, 64)) return nullptr;
  // Only windows of this window procedure carry a form pointer.
  if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC)) != &TBaseForm::WndProc)
    return nullptr;
  return reinterpret_cast<TBaseForm*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

Status TBaseForm::Create(const TFormParams& p) {
  child_ = p.child;
  caption_ = p.caption;
  HINSTANCE inst = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // A class is registered once per name, and later forms with that name share it. The structure is
  // reset after a failed lookup before it is filled.
  if (!GetClassInfoExW(inst, p.className.c_str(), &wc)) {
    wc = WNDCLASSEXW{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &TBaseForm::WndProc;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = p.className.c_str();
    wc.hIcon = LoadIconW(inst, L"MAINICON");
    if (!RegisterClassExW(&wc)) return LastWin32Error("RegisterClassEx");
  }
  DWORD style = WS_CLIPCHILDREN;
  DWORD exStyle = 0;
  int x = p.left, y = p.top, w = p.width, h = p.height;
  if (p.child) {
    style |= WS_CHILD;
  } else {
    // Borderless, with the system menu, minimise and maximise styles so that the task bar's
    // menu works; maximising itself is refused (the skin has a fixed size).
    style |= WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    exStyle |= WS_EX_APPWINDOW;
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // The given left and top do not count for a top-level form. In a 1920 × 1040 work area at the
    // origin, 720 × 558 lands at (600, 241); a smaller area shrinks the form instead.
    w = std::min<int>(w, work.right - work.left);
    h = std::min<int>(h, work.bottom - work.top);
    x = work.left + (work.right - work.left - w) / 2;
    y = work.top + (work.bottom - work.top - h) / 2;
  }
  std::wstring title = Widen(p.caption);
  HMENU idOrMenu = p.child ? reinterpret_cast<HMENU>(static_cast<INT_PTR>(p.childId)) : nullptr;
  // `this` arrives in WM_NCCREATE, which sets hwnd_ before this call returns, so messages sent
  // during creation already reach the form. The object must therefore stay at its address while
  // the window lives.
  hwnd_ = CreateWindowExW(exStyle, p.className.c_str(), title.c_str(), style, x, y, w, h, p.parent,
                          idOrMenu, inst, this);
  if (!hwnd_) return LastWin32Error("CreateWindowEx");
  return {};
}

void TBaseForm::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (hwnd_) SetWindowTextW(hwnd_, Widen(caption).c_str());
}

void TBaseForm::Show() {
  if (hwnd_) ShowWindow(hwnd_, SW_SHOW);
}

void TBaseForm::Hide() {
  if (hwnd_) ShowWindow(hwnd_, SW_HIDE);
}

void TBaseForm::Close() {
  if (!hwnd_) return;
  if (!CloseQuery()) return;
  // WM_NCDESTROY clears hwnd_ during this call, so a second Close does nothing.
  DestroyWindow(hwnd_);
}

void TBaseForm::SetDropShadow(bool on) {
  dropShadow_ = on;
  if (!hwnd_ || child_) return;
  BOOL systemShadow = FALSE;
  SystemParametersInfoW(SPI_GETDROPSHADOW, 0, &systemShadow, 0);
  ULONG_PTR cs = GetClassLongPtrW(hwnd_, GCL_STYLE);
  if (on && systemShadow) cs |= CS_DROPSHADOW;
  else cs &= ~static_cast<ULONG_PTR>(CS_DROPSHADOW);
  // This changes the window class, so it applies to all windows that share the class name.
  SetClassLongPtrW(hwnd_, GCL_STYLE, cs);
  auto& st = Shadows();
  if (on) {
    st.shadows.emplace(hwnd_, nullptr);
    if (!st.hook)
      st.hook = SetWindowsHookExW(WH_CALLWNDPROC, ShadowHook, nullptr, GetCurrentThreadId());
  } else {
    st.shadows.erase(hwnd_);
  }
}

bool TBaseForm::ExplorerFont(TFont& font) const {
  // The rebar band (part 3, state 0) and the theme's font property (TMT_FONT, 210).
  HTHEME theme = OpenThemeData(nullptr, L"REBAR");
  if (!theme) return false;
  LOGFONTW lf{};
  bool got = SUCCEEDED(GetThemeFont(theme, nullptr, 3, 0, 210, &lf));
  CloseThemeData(theme);
  if (!got) return false;
  font.name = platform::win::Narrow(lf.lfFaceName);
  HDC dc = GetDC(nullptr);
  // A negative height is the character height in pixels: -12 at 96 dpi gives 9 points. Otherwise
  // the caller's size stays.
  font.size = lf.lfHeight < 0 ? MulDiv(-lf.lfHeight, 72, GetDeviceCaps(dc, LOGPIXELSY)) : font.size;
  ReleaseDC(nullptr, dc);
  font.bold = lf.lfWeight >= FW_BOLD;
  font.underline = lf.lfUnderline != 0;
  return true;
}

void TBaseForm::SetEnabledDeep(HWND control, bool enabled) {
  if (!control) return;
  EnableWindow(control, enabled ? TRUE : FALSE);
  // Disabling a parent does not change its children's own state, hence the walk. The recursive
  // call is virtual, so an override sees each descendant too.
  for (HWND c = GetWindow(control, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) SetEnabledDeep(c, enabled);
}

void TBaseForm::InvalidateRect(const TRect& r) {
  if (!hwnd_) return;
  RECT rc{r.left, r.top, r.right, r.bottom};
  ::InvalidateRect(hwnd_, &rc, FALSE);
}

void TBaseForm::SetControlTimer(TGraphicControl& control, uint32_t intervalMs, bool run) {
  // A control has at most one timer: any earlier one is removed first, and `run` false stops
  // there. Without a window nothing is remembered, so the control must ask again after Create.
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if (it->second == &control) {
      if (hwnd_) KillTimer(hwnd_, it->first);
      timers_.erase(it);
      break;
    }
  }
  if (!run || !hwnd_) return;
  // Numbers are not reused, so a WM_TIMER still queued for a stopped timer finds no entry and
  // cannot reach another control.
  UINT_PTR id = nextTimer_++;
  timers_[id] = &control;
  SetTimer(hwnd_, id, intervalMs, nullptr);
}

bool TBaseForm::PreTranslateKey(const MSG& msg) {
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE && !child_) {
    Close();
    return true;
  }
  return false;
}

void TBaseForm::BackgroundPressed() {
  // The root window is moved, so dragging a page's background moves the main window.
  HWND top = GetAncestor(hwnd_, GA_ROOT);
  // Dispatch captured the mouse before calling this; the system's move loop needs the capture
  // released.
  ReleaseCapture();
  SendMessageW(top, WM_SYSCOMMAND, kMoveByMouse, 0);
}

void TBaseForm::ScrollUnderMouse(int delta) {
  POINT pt;
  GetCursorPos(&pt);
  UINT lines = 3;
  SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  // The nearest window under the mouse that scrolls vertically, walking up to this form.
  for (HWND w = WindowFromPoint(pt); w; w = GetParent(w)) {
    if (GetWindowLongW(w, GWL_STYLE) & WS_VSCROLL) {
      WPARAM code = delta > 0 ? SB_LINEUP : SB_LINEDOWN;
      for (UINT i = 0; i < lines; ++i) SendMessageW(w, WM_VSCROLL, code, 0);
      return;
    }
    if (w == hwnd_) return;
  }
}

void TBaseForm::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd_, &ps);
  RECT client;
  GetClientRect(hwnd_, &client);
  int w = client.right, h = client.bottom;
  if (w > 0 && h > 0) {
    // Double buffering: the whole picture is made on a memory surface and copied at once.
    HDC mem = CreateCompatibleDC(dc);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    // A negative height makes the bitmap top-down, with row 0 at the top.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (mem && bmp) {
      HGDIOBJ old = SelectObject(mem, bmp);
      {
        // The inner block ends the canvas before its surface is copied and the bitmap leaves
        // `mem`.
        TGdiPlusCanvas canvas(mem, fonts_, SkinFontName());
        canvas.FillRect({0, 0, w, h}, clWhite);
        PaintBackground(canvas);
        TRect clip{ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom};
        PaintControls(canvas, clip);
        canvas.SetOrigin({0, 0});
        PaintFrame(canvas);
      }
      BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
             ps.rcPaint.bottom - ps.rcPaint.top, mem, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
      // A bitmap cannot be deleted while it is selected into a device context.
      SelectObject(mem, old);
    }
    if (bmp) DeleteObject(bmp);
    if (mem) DeleteDC(mem);
  }
  // Needed even when nothing was drawn, to pair with BeginPaint.
  EndPaint(hwnd_, &ps);
}

bool TBaseForm::HandleMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

LRESULT CALLBACK TBaseForm::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    auto* form = static_cast<TBaseForm*>(cs->lpCreateParams);
    form->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<TBaseForm*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Messages that come before WM_NCCREATE or after the link is cut have no form and get the
  // default handling.
  if (!form) return DefWindowProcW(hwnd, msg, wp, lp);
  return form->Dispatch(msg, wp, lp);
}

LRESULT TBaseForm::Dispatch(UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT result = 0;
  // A taken message skips everything below, so an override must return false for WM_DESTROY and
  // WM_NCDESTROY to keep the cleanup.
  if (HandleMessage(msg, wp, lp, result)) return result;
  TPoint pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;  // the paint covers everything
    case WM_PAINT:
      Paint();
      return 0;
    case WM_MOUSEMOVE:
      // Leave tracking works once per request, so WM_MOUSELEAVE resets the flag and the next move
      // asks again.
      if (!tracking_) {
        TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, hwnd_, 0};
        tracking_ = TrackMouseEvent(&t) != FALSE;
      }
      HandleMouseMove(pt);
      return 0;
    case WM_MOUSELEAVE:
      tracking_ = false;
      HandleMouseLeave();
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // With the capture, the release arrives even outside the window. A double click counts as
      // another press, so fast clicking loses none.
      SetCapture(hwnd_);
      if (!HandleMouseDown(mbLeft, pt)) BackgroundPressed();
      return 0;
    case WM_RBUTTONDOWN:
      HandleMouseDown(mbRight, pt);
      return 0;
    case WM_LBUTTONUP:
      if (GetCapture() == hwnd_) ReleaseCapture();
      HandleMouseUp(mbLeft, pt);
      return 0;
    case WM_RBUTTONUP:
      HandleMouseUp(mbRight, pt);
      return 0;
    case WM_SETCURSOR:
      if (LOWORD(lp) == HTCLIENT) {
        TGraphicControl* c = HoveredControl();
        bool hand = c && c->Enabled() &&
                    (dynamic_cast<TImageButton*>(c) || dynamic_cast<TLabel*>(c));
        SetCursor(LoadCursorW(nullptr, hand ? IDC_HAND : IDC_ARROW));
        return TRUE;
      }
      break;
    case WM_MOUSEWHEEL:
      ScrollUnderMouse(GET_WHEEL_DELTA_WPARAM(wp));
      return 0;
    case WM_KEYDOWN:
      // Covers Esc when the form itself has the focus; PreTranslateKey covers a focused child
      // control.
      if (wp == VK_ESCAPE && !child_) {
        Close();
        return 0;
      }
      break;
    case WM_TIMER: {
      auto it = timers_.find(wp);
      if (it == timers_.end()) break;
      TGraphicControl* c = it->second;
      if (auto* circle = dynamic_cast<TCircleProgressBar*>(c)) {
        // The timer pauses during its tick.
        KillTimer(hwnd_, wp);
        circle->MarqueeTick();
        // The tick may have stopped the timer through SetControlTimer, which removes its entry;
        // restarting it unchecked would revive it. The interval is read afresh each time.
        if (timers_.count(wp)) SetTimer(hwnd_, wp, static_cast<UINT>(circle->MarqueeInterval), nullptr);
      } else if (auto* bar = dynamic_cast<TImageProgressbar*>(c)) {
        bar->AdvanceFrame();
      }
      return 0;
    }
    case WM_SYSCOMMAND:
      // The system uses the low four bits of the command itself, so they are masked off before
      // comparing.
      if ((wp & 0xFFF0) == SC_MAXIMIZE) return 0;
      break;
    case WM_CLOSE:
      // Goes through Close so that CloseQuery is asked; the default handling would destroy the
      // window at once.
      Close();
      return 0;
    case WM_DESTROY: {
      Shadows().shadows.erase(hwnd_);
      for (auto& [id, c] : timers_) KillTimer(hwnd_, id);
      timers_.clear();
      break;
    }
    case WM_NCDESTROY: {
      HWND h = hwnd_;
      SetWindowLongPtrW(h, GWLP_USERDATA, 0);
      hwnd_ = nullptr;
      LRESULT r = DefWindowProcW(h, msg, wp, lp);
      // Comes last, when hwnd_ is already null and only the local result is still needed, so
      // nothing of the form is read after an override has run.
      Destroyed();
      return r;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd_, msg, wp, lp);
}

}  // namespace vk::ui::win
