// The drawing surface the skinned controls paint on. The Windows build draws with GDI+
// (win32/uGdiPlusCanvas); the controls only describe what goes where.
#pragma once

#include <string>

#include "ui/uControlTypes.h"

namespace vk::ui {

// How a text is placed in its rectangle. Texts are always drawn on a transparent background.
struct TTextFormat {
  TAlignment alignment = taLeftJustify;
  bool verticalCentre = true;
  bool singleLine = true;
};

enum TCircleFigure : uint8_t { cfPieOutline, cfPieFilled, cfArc };

class TCanvas {
 public:
  virtual ~TCanvas() = default;
  // Where (0, 0) of the drawing calls lies on the surface: a windowless control paints in its own
  // coordinates and its parent moves the origin to the control's position first.
  virtual void SetOrigin(TPoint origin) = 0;
  virtual void FillRect(const TRect& rect, TColor color) = 0;
  // The whole picture scaled into `dest` with its per-pixel alpha; `opacity` 0..255 on top.
  virtual void DrawPicture(const TPicture& picture, const TRect& dest, uint8_t opacity = 255) = 0;
  // Frame `frame` of an animated picture scaled into `dest`.
  virtual void DrawPictureFrame(const TPicture& picture, int frame, const TRect& dest) = 0;
  // One frame of a picture strip: the source rectangle `source` of the picture into `dest`.
  virtual void DrawPicturePart(const TPicture& picture, const TRect& source, const TRect& dest) = 0;
  virtual void DrawText(const std::string& text, const TRect& rect, const TFont& font,
                        const TTextFormat& format) = 0;
  virtual TSize TextExtent(const std::string& text, const TFont& font) = 0;
  // A circle figure in the square `bounds`, starting at 12 o'clock and running clockwise by
  // `sweepDegrees`; with `antialiased` the pen gets round caps.
  virtual void DrawCircleFigure(const TRect& bounds, int sweepDegrees, TCircleFigure figure,
                                TColor color, int penWidth, bool antialiased) = 0;
};

}  // namespace vk::ui
