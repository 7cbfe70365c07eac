// TCanvas on a GDI+ surface: pictures with their alpha, figures antialiased or plain, and texts
// with the skins' GDI fonts.
#pragma once

#include <windows.h>

#include <string>

#include "ui/uCanvas.h"
#include "ui/win32/uGdiPlus.h"

namespace Gdiplus {
class Graphics;
}

namespace vk::ui::win {

class TGdiPlusCanvas : public TCanvas {
 public:
  // Draws on `dc` (a memory surface of the form); the fonts come from `fonts`.
  TGdiPlusCanvas(HDC dc, TFontCache& fonts, std::string fontName);
  ~TGdiPlusCanvas() override;
  TGdiPlusCanvas(const TGdiPlusCanvas&) = delete;
  TGdiPlusCanvas& operator=(const TGdiPlusCanvas&) = delete;

  void SetOrigin(TPoint origin) override;
  void FillRect(const TRect& rect, TColor color) override;
  void DrawPicture(const TPicture& picture, const TRect& dest, uint8_t opacity) override;
  void DrawPictureFrame(const TPicture& picture, int frame, const TRect& dest) override;
  void DrawPicturePart(const TPicture& picture, const TRect& source, const TRect& dest) override;
  void DrawText(const std::string& text, const TRect& rect, const TFont& font,
                const TTextFormat& format) override;
  TSize TextExtent(const std::string& text, const TFont& font) override;
  void DrawCircleFigure(const TRect& bounds, int sweepDegrees, TCircleFigure figure, TColor color,
                        int penWidth, bool antialiased) override;

 private:
  HDC dc_;
  TFontCache& fonts_;
  std::string fontName_;
  Gdiplus::Graphics* g_;
  TPoint origin_;
};

}  // namespace vk::ui::win
