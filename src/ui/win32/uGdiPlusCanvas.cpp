/*
 * Draws pictures, filled rectangles and circle figures with GDI+ on a device context, and writes
 * texts on the same surface with plain GDI. The origin is kept twice, as the transform of the
 * Graphics object and in origin_, because the GDI calls do not see that transform. Text work
 * borrows the context through GetHDC, and until ReleaseHDC the Graphics object must not be drawn
 * with. The context and the font cache belong to the caller and must outlive the canvas.
 */
#include "ui/win32/uGdiPlusCanvas.h"

#include <algorithm>
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <objidl.h>
#include <gdiplus.h>

#include <cmath>

#include "platform/win32/WinText.h"

namespace vk::ui::win {

using platform::win::Widen;

namespace {
// A COLORREF holds red in its lowest byte, so 0x0000FF becomes Color(255, 255, 0, 0), an opaque
// red.
Gdiplus::Color ToColor(TColor c, BYTE alpha = 255) {
  COLORREF r = ToColorRef(c);
  return Gdiplus::Color(alpha, GetRValue(r), GetGValue(r), GetBValue(r));
}
// The cast is unchecked: the image behind a picture must have been made as a Gdiplus::Bitmap.
Gdiplus::Bitmap* Bitmap(const TPicture& p) { return static_cast<Gdiplus::Bitmap*>(p.image.get()); }
}  // namespace

TGdiPlusCanvas::TGdiPlusCanvas(HDC dc, TFontCache& fonts, std::string fontName)
    : dc_(dc), fonts_(fonts), fontName_(std::move(fontName)), g_(new Gdiplus::Graphics(dc)) {
  g_->SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
  // Pixels are sampled at their centres, so a scaled picture fills its target without a half-pixel
  // shift at the edges.
  g_->SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
}

// Only the Graphics object is freed here, and this must happen before the caller deletes the
// context.
TGdiPlusCanvas::~TGdiPlusCanvas() { delete g_; }

void TGdiPlusCanvas::SetOrigin(TPoint origin) {
  origin_ = origin;
  // Without the reset the shifts would add up: origins 10 and then 20 must end at 20, not 30.
  g_->ResetTransform();
  g_->TranslateTransform(static_cast<Gdiplus::REAL>(origin.x), static_cast<Gdiplus::REAL>(origin.y));
}

void TGdiPlusCanvas::FillRect(const TRect& r, TColor color) {
  if (color == clNone) return;
  Gdiplus::SolidBrush b(ToColor(color));
  g_->FillRectangle(&b, r.left, r.top, r.Width(), r.Height());
}

void TGdiPlusCanvas::DrawPicture(const TPicture& p, const TRect& d, uint8_t opacity) {
  if (p.Empty() || !p.image) return;
  // Full opacity needs no colour matrix, so the picture is drawn directly.
  if (opacity == 255) {
    g_->DrawImage(Bitmap(p), Gdiplus::Rect(d.left, d.top, d.Width(), d.Height()), 0, 0, p.width,
                  p.height, Gdiplus::UnitPixel);
    return;
  }
  // Only the alpha factor differs from the identity matrix. Opacity 128 gives about 0.5, so a
  // pixel of alpha 200 is drawn with about 100.
  Gdiplus::ColorMatrix m = {{{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0},
                             {0, 0, 0, opacity / 255.0f, 0}, {0, 0, 0, 0, 1}}};
  Gdiplus::ImageAttributes attr;
  attr.SetColorMatrix(&m);
  g_->DrawImage(Bitmap(p), Gdiplus::Rect(d.left, d.top, d.Width(), d.Height()), 0, 0, p.width,
                p.height, Gdiplus::UnitPixel, &attr);
}

void TGdiPlusCanvas::DrawPictureFrame(const TPicture& p, int frame, const TRect& d) {
  if (p.Empty() || !p.image) return;
  if (p.gif) {
    GUID dim = Gdiplus::FrameDimensionTime;
    // The chosen frame stays selected in the bitmap, so a later DrawPicture of the same image
    // shows it too.
    Bitmap(p)->SelectActiveFrame(&dim, static_cast<UINT>(frame));
  }
  DrawPicture(p, d, 255);
}

void TGdiPlusCanvas::DrawPicturePart(const TPicture& p, const TRect& s, const TRect& d) {
  if (p.Empty() || !p.image) return;
  g_->DrawImage(Bitmap(p), Gdiplus::Rect(d.left, d.top, d.Width(), d.Height()), s.left, s.top,
                s.Width(), s.Height(), Gdiplus::UnitPixel);
}

void TGdiPlusCanvas::DrawText(const std::string& text, const TRect& rect, const TFont& font,
                              const TTextFormat& format) {
  if (text.empty()) return;
  // Texts go through GDI, whose font linking shows Chinese in every font the skins name.
  g_->Flush();
  // The flush before this puts the waiting GDI+ drawing on the surface first, so it cannot land on
  // top of the text.
  HDC dc = g_->GetHDC();
  HFONT old = static_cast<HFONT>(SelectObject(dc, fonts_.Get(font, fontName_)));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ToColorRef(font.color));
  // The origin is added by hand: with origin (10, 5) a rectangle starting at (3, 2) starts at (13,
  // 7).
  RECT r{rect.left + origin_.x, rect.top + origin_.y, rect.right + origin_.x, rect.bottom + origin_.y};
  UINT flags = DT_NOPREFIX;
  if (format.singleLine) flags |= DT_SINGLELINE;
  else flags |= DT_WORDBREAK;
  // GDI centres vertically only together with DT_SINGLELINE, so wrapped text stays at the top.
  if (format.verticalCentre && format.singleLine) flags |= DT_VCENTER;
  flags |= format.alignment == taCenter ? DT_CENTER : format.alignment == taRightJustify ? DT_RIGHT : DT_LEFT;
  std::wstring w = Widen(text);
  ::DrawTextW(dc, w.c_str(), static_cast<int>(w.size()), &r, flags);
  // A font must not be deleted while it is selected, so the cached one leaves the context here.
  SelectObject(dc, old);
  g_->ReleaseHDC(dc);
}

TSize TGdiPlusCanvas::TextExtent(const std::string& text, const TFont& font) {
  HDC dc = g_->GetHDC();
  HFONT old = static_cast<HFONT>(SelectObject(dc, fonts_.Get(font, fontName_)));
  std::wstring w = Widen(text);
  SIZE s{0, 0};
  GetTextExtentPoint32W(dc, w.c_str(), static_cast<int>(w.size()), &s);
  // An empty text measures 0 by 0; the font's line height replaces the zero height, while the
  // width stays 0.
  if (w.empty()) {
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    s.cy = tm.tmHeight;
  }
  SelectObject(dc, old);
  g_->ReleaseHDC(dc);
  return {s.cx, s.cy};
}

void TGdiPlusCanvas::DrawCircleFigure(const TRect& b, int sweep, TCircleFigure figure, TColor color,
                                      int penWidth, bool antialiased) {
  // 12 o'clock is -90 degrees for GDI+, which turns clockwise.
  const Gdiplus::REAL start = -90.0f;
  const Gdiplus::REAL s = static_cast<Gdiplus::REAL>(sweep);
  if (antialiased) {
    g_->SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    Gdiplus::Pen pen(ToColor(color), static_cast<Gdiplus::REAL>(penWidth));
    pen.SetStartCap(Gdiplus::LineCapRound);
    pen.SetEndCap(Gdiplus::LineCapRound);
    // A full pie would show its radius line at 12 o'clock, so a sweep of 360 is drawn as an arc.
    if (figure == cfPieOutline && sweep < 360) g_->DrawPie(&pen, b.left, b.top, b.Width(), b.Height(), start, s);
    else g_->DrawArc(&pen, b.left, b.top, b.Width(), b.Height(), start, s);
    g_->SetSmoothingMode(Gdiplus::SmoothingModeDefault);
    return;
  }
  g_->SetSmoothingMode(Gdiplus::SmoothingModeNone);
  Gdiplus::Pen pen(ToColor(color), static_cast<Gdiplus::REAL>(penWidth));
  if (figure == cfPieFilled) {
    Gdiplus::SolidBrush brush(ToColor(color));
    g_->FillPie(&brush, b.left, b.top, b.Width(), b.Height(), start, s);
    g_->DrawPie(&pen, b.left, b.top, b.Width(), b.Height(), start, s);
  } else {
    g_->DrawArc(&pen, b.left, b.top, b.Width(), b.Height(), start, s);
  }
}

}  // namespace vk::ui::win
