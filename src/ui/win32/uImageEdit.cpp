/*
 * Makes an edit control look transparent inside a container window that draws a picture. The
 * container paints the picture for itself, and when the inner edit erases its background,
 * EditMessage has the same picture painted into the edit, shifted to match. Changes of size or
 * margins go through PlaceEdit, and changes of font, offset or height end in SetTextRect, which
 * places the text again and repaints. The inner edit exists only after Create; until then its text
 * and selection cannot be set, while font choice, text offset, colour and margins are remembered.
 */
#include "ui/win32/uImageEdit.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <vector>

#include "platform/win32/WinText.h"
#include "ui/uImageEditRules.h"
#include "ui/win32/uGdiPlusCanvas.h"

namespace vk::ui::win {

using platform::win::Narrow;
using platform::win::Widen;

namespace {
// The theme's font property of the rebar band (TMT_FONT).
constexpr int kThemeFontProperty = 210;
constexpr int kRebarBandPart = 3;
}  // namespace

TImageEdit::~TImageEdit() {
  // The subclass holds a raw pointer to this object, so it must go before the members do. The
  // procedure and the id 1 must match those given in Create.
  if (edit_) RemoveWindowSubclass(edit_, EditProc, 1);
  // Only the theme font is owned here; the other font belongs to the font cache.
  if (ownFont_) DeleteObject(ownFont_);
}

Status TImageEdit::Create(HWND parent, int left, int top, int width, int height) {
  TFormParams p;
  p.className = L"TImageEdit";
  p.parent = parent;
  p.child = true;
  p.left = left;
  p.top = top;
  p.width = width;
  p.height = height;
  if (Status s = TBaseForm::Create(p); !s.ok()) return s;
  // Multi-line style, so that the text rectangle can be set; one line all the same.
  edit_ = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOHSCROLL, 0, 0,
                          width, height, Handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!edit_) return platform::win::LastWin32Error("CreateWindowEx (edit)");
  // The address of this object is stored with the window, so the object must stay where it is
  // while the edit lives.
  SetWindowSubclass(edit_, EditProc, 1, reinterpret_cast<DWORD_PTR>(this));
  ApplyFont();
  // The text rectangle alone places the text: the edit's own margins would add to it.
  SendMessageW(edit_, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
  SetTextRect();
  ShowWindow(Handle(), SW_SHOW);
  return {};
}

void TImageEdit::SetBackground(const TPicture& picture) {
  background_ = picture;
  ::InvalidateRect(Handle(), nullptr, FALSE);
}

void TImageEdit::PaintBackground(TCanvas& canvas) {
  RECT r;
  GetClientRect(Handle(), &r);
  if (!background_.Empty()) {
    if (Stretch) {
      canvas.DrawPicture(background_, {0, 0, r.right, r.bottom});
    } else {
      // Without Stretch the container takes the picture's size: a 121 × 25 container with a 150 ×
      // 30 picture becomes 150 × 30. The comparison keeps later paints from resizing again.
      if (r.right != background_.width || r.bottom != background_.height)
        SetWindowPos(Handle(), nullptr, 0, 0, background_.width, background_.height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      canvas.DrawPicture(background_, TRect::Bounds(0, 0, background_.width, background_.height));
    }
  }
  // This comes last because the container may just have changed its size.
  PlaceEdit();
}

void TImageEdit::PlaceEdit() {
  if (!edit_) return;
  RECT r;
  GetClientRect(Handle(), &r);
  TRect target{0, 0, r.right, r.bottom};
  // With margins of 4, 2, 4, 2 a 121 × 25 container gives the edit the rectangle 4, 2, 117, 23.
  // Otherwise the edit fills the container.
  if (alignMargins_) target = {margins_.left, margins_.top, r.right - margins_.right, r.bottom - margins_.bottom};
  RECT now;
  GetWindowRect(edit_, &now);
  // The window rectangle is in screen coordinates; its two corners are converted together to the
  // container's, so that it can be compared with the target.
  MapWindowPoints(nullptr, Handle(), reinterpret_cast<POINT*>(&now), 2);
  // This runs during painting, so the edit is moved only on a real difference; moving it each time
  // would cause new paints without end.
  if (now.left != target.left || now.top != target.top || now.right != target.right || now.bottom != target.bottom) {
    SetWindowPos(edit_, nullptr, target.left, target.top, target.Width(), target.Height(),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SetTextRect();
  }
}

void TImageEdit::SetTextRect() {
  if (!edit_) return;
  RECT c;
  GetClientRect(edit_, &c);
  HDC dc = GetDC(edit_);
  // A fresh context carries the system font, so the edit's own font is selected before the line
  // height is measured.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(edit_, WM_GETFONT, 0, 0)));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(edit_, dc);
  TRect t = EditTextRect({c.right, c.bottom}, tm.tmHeight, textXOffset_);
  RECT rc{t.left, t.top, t.right, t.bottom};
  // EM_SETRECT works only on multi-line edits, and its rectangle is lost in meaning when font or
  // size change, hence the many callers.
  SendMessageW(edit_, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&rc));
  ::InvalidateRect(edit_, nullptr, TRUE);
}

void TImageEdit::ApplyFont() {
  if (!edit_) return;
  HFONT font = Fonts().Get(TFont{}, SkinFontName());
  if (ownFont_) {
    DeleteObject(ownFont_);
    ownFont_ = nullptr;
  }
  if (explorerFont_) {
    // The active visual style's rebar band font; without a style the own font stays.
    if (HTHEME theme = OpenThemeData(nullptr, L"REBAR")) {
      LOGFONTW lf{};
      // If the theme yields no font, the cached one chosen above stays in use. The edit does not
      // take over a font it is given, so ownFont_ keeps the handle for a later delete.
      if (SUCCEEDED(GetThemeFont(theme, nullptr, kRebarBandPart, 0, kThemeFontProperty, &lf)))
        font = ownFont_ = CreateFontIndirectW(&lf);
      CloseThemeData(theme);
    }
  }
  SendMessageW(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  // The new font may have another line height, so the text is centred again.
  SetTextRect();
}

void TImageEdit::SetEditFontColor(TColor color) {
  fontColor_ = color;
  // The colour is read only when the edit asks for it while painting; this call is here for its
  // repaint.
  SetTextRect();
}

std::string TImageEdit::Text() const {
  if (!edit_) return {};
  int n = GetWindowTextLengthW(edit_);
  // One character more than the length leaves room for the closing zero: 5 characters need 6, and
  // the string is then cut back to 5.
  std::wstring w(static_cast<size_t>(n) + 1, L'\0');
  GetWindowTextW(edit_, w.data(), n + 1);
  w.resize(static_cast<size_t>(n));
  return Narrow(w);
}

void TImageEdit::SetText(const std::string& text) {
  // A multi-line edit sends no EN_CHANGE for text set this way, so OnChange does not run.
  if (edit_) SetWindowTextW(edit_, Widen(text).c_str());
}

// Counts the edit's UTF-16 units, not bytes of the string from Text(); 0 before Create.
int TImageEdit::SelStart() const {
  DWORD start = 0;
  if (edit_) SendMessageW(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
  return static_cast<int>(start);
}

void TImageEdit::SetSelStart(int position) {
  // Equal start and end move the caret and leave nothing selected.
  if (edit_) SendMessageW(edit_, EM_SETSEL, position, position);
}

void TImageEdit::SetReadOnly(bool on) {
  readOnly_ = on;
  if (edit_) SendMessageW(edit_, EM_SETREADONLY, on ? TRUE : FALSE, 0);
  SetTextRect();
}

void TImageEdit::SetTextXOffset(int offset) {
  textXOffset_ = offset;
  SetTextRect();
}

void TImageEdit::SetUseExplorerFont(bool on) {
  explorerFont_ = on;
  ApplyFont();
}

void TImageEdit::SetMargins(const TRect& margins, bool alignMarginsRect) {
  margins_ = margins;
  alignMargins_ = alignMarginsRect;
  PlaceEdit();
}

void TImageEdit::SetFocus() {
  if (edit_) ::SetFocus(edit_);
}

bool TImageEdit::HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    // An editable control asks with WM_CTLCOLOREDIT, a read-only or disabled one with
    // WM_CTLCOLORSTATIC, so both are needed for the same look.
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {
      // The text goes on a transparent background without a brush: the container's picture
      // shows through.
      HDC dc = reinterpret_cast<HDC>(wp);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, ToColorRef(fontColor_));
      result = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
      return true;
    }
    case WM_COMMAND:
      // The text has no background of its own, so after a change the whole edit is erased and
      // redrawn; otherwise old letters would remain under the new ones.
      if (reinterpret_cast<HWND>(lp) == edit_ && HIWORD(wp) == EN_CHANGE) {
        ::InvalidateRect(edit_, nullptr, TRUE);
        if (OnChange) OnChange(*this);
        result = 0;
        return true;
      }
      return false;
    case WM_SETFOCUS:
      SetFocus();
      result = 0;
      return true;
    case WM_SIZE:
      PlaceEdit();
      // PlaceEdit recomputes the text rectangle only when it moves the edit, so it is done here in
      // any case.
      SetTextRect();
      return false;
    default:
      return false;
  }
}

LRESULT CALLBACK TImageEdit::EditProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR self) {
  auto* edit = reinterpret_cast<TImageEdit*>(self);
  if (!edit) return DefSubclassProc(hwnd, msg, wp, lp);
  return edit->EditMessage(msg, wp, lp);
}

LRESULT TImageEdit::EditMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_ERASEBKGND: {
      // The container paints its background and client area into the edit's surface, shifted by
      // the edit's position.
      HDC dc = reinterpret_cast<HDC>(wp);
      RECT er;
      GetWindowRect(edit_, &er);
      POINT at{er.left, er.top};
      ScreenToClient(Handle(), &at);
      int saved = SaveDC(dc);
      // With the edit at (4, 2) the origin becomes (-4, -2), so the container's point (4, 2) falls
      // on the edit's corner.
      SetViewportOrgEx(dc, -at.x, -at.y, nullptr);
      {
        // The inner block ends the canvas before RestoreDC, so that GDI+ has let go of the context
        // by then.
        TGdiPlusCanvas canvas(dc, Fonts(), SkinFontName());
        RECT cr;
        GetClientRect(Handle(), &cr);
        canvas.FillRect({0, 0, cr.right, cr.bottom}, clWhite);
        PaintBackground(canvas);
      }
      RestoreDC(dc, saved);
      return 1;
    }
    case WM_CHAR: {
      wchar_t key = static_cast<wchar_t>(wp);
      // The handler gets the key by reference; a replaced key goes through EditKey and is the one
      // typed.
      if (OnKeyPress) OnKeyPress(*this, key);
      if (key == 0) return 0;
      TEditKeyOutcome o = EditKey(key);
      if (o.enterPress && OnEnterPress) OnEnterPress(*this);
      if (o.escPress && OnEscPress) OnEscPress(*this);
      // The events have already run here; swallowing only keeps the key from the edit itself.
      if (o.swallow) return 0;
      return DefSubclassProc(edit_, msg, key, lp);
    }
    case WM_CONTEXTMENU:
      // The keyboard's menu key and Shift+F10 send this message too, so they are refused as well.
      if (DisableRightClick) return 0;
      break;
    case WM_SETFOCUS: {
      // The edit handles the change first, so OnGetFocus finds the focus already settled.
      LRESULT r = DefSubclassProc(edit_, msg, wp, lp);
      ::InvalidateRect(edit_, nullptr, TRUE);
      if (OnGetFocus) OnGetFocus(*this);
      return r;
    }
    case WM_KILLFOCUS: {
      LRESULT r = DefSubclassProc(edit_, msg, wp, lp);
      ::InvalidateRect(edit_, nullptr, TRUE);
      if (OnKillFocus) OnKillFocus(*this);
      return r;
    }
    case WM_LBUTTONDOWN:
      // Runs before the edit handles the click and moves its caret.
      if (OnClickGetFocus) OnClickGetFocus(GetParent(Handle()));
      break;
    default:
      break;
  }
  return DefSubclassProc(edit_, msg, wp, lp);
}

}  // namespace vk::ui::win
