// The plain values the skinned controls work with: rectangles, colours, fonts, pictures and the
// enumerations of their properties. Nothing here knows a window system, so that the controls'
// rules can be exercised on any build.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vk::ui {

struct TPoint {
  int x = 0;
  int y = 0;
  bool operator==(const TPoint&) const = default;
};

struct TSize {
  int width = 0;
  int height = 0;
  bool operator==(const TSize&) const = default;
};

// Left and top inside, right and bottom outside, as the window system counts.
struct TRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Contains(TPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  TRect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  static TRect Bounds(int x, int y, int w, int h) { return {x, y, x + w, y + h}; }
  bool operator==(const TRect&) const = default;
};

// Colours as the toolkit stores them: 0x00BBGGRR. clNone is no colour at all.
using TColor = uint32_t;
constexpr TColor RGBColor(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<TColor>(r) | (static_cast<TColor>(g) << 8) | (static_cast<TColor>(b) << 16);
}
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clGray = RGBColor(0x80, 0x80, 0x80);
inline constexpr TColor clWhite = RGBColor(0xFF, 0xFF, 0xFF);
inline constexpr TColor clSkyBlue = RGBColor(0xA6, 0xCA, 0xF0);
inline constexpr TColor clNavy = RGBColor(0x00, 0x00, 0x80);
inline constexpr TColor clRed = RGBColor(0xFF, 0x00, 0x00);
inline constexpr TColor clBlack = RGBColor(0x00, 0x00, 0x00);
// The system's window text colour; the canvas resolves it when it draws.
inline constexpr TColor clWindowText = 0x1F000008;
// The program's accent and text colours.
inline constexpr TColor kAccentColor = RGBColor(0x04, 0xB7, 0xF3);
inline constexpr TColor kTextColor = RGBColor(0x33, 0x33, 0x33);
inline constexpr TColor kStatusColor = RGBColor(82, 82, 82);

struct TFont {
  std::string name;  // empty: the form's font
  int size = 9;      // points
  bool bold = false;
  bool underline = false;
  TColor color = kTextColor;
};

// A picture as the controls see it: its size, and the window system's image behind it. An empty
// picture (no image) draws nothing.
struct TPicture {
  int width = 0;
  int height = 0;
  std::shared_ptr<void> image;
  // An animated GIF has several frames; every other picture has one.
  bool gif = false;
  int frameCount = 1;
  int frameDelayMs = 100;
  bool Empty() const { return width <= 0 || height <= 0; }
  // A picture of that size without an image behind it (for the controls' geometry).
  static TPicture OfSize(int w, int h) {
    TPicture p;
    p.width = w;
    p.height = h;
    return p;
  }
  TSize Size() const { return {width, height}; }
};

enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };
enum TEllipsisPosition : uint8_t { epNone, epPathEllipsis, epEndEllipsis, epWordEllipsis };
enum TButtonType : uint8_t { btNone, btDown };
enum TCheckBoxState : uint8_t { cbUnchecked = 0, cbChecked = 1, cbGrayed = 2 };
enum TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };

// The modal results of the message box and of the buttons that close a form.
enum TModalResult : int {
  mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6,
  mrNo = 7, mrClose = 8, mrHelp = 9, mrAll = 12, mrNoToAll = 13, mrYesToAll = 14
};

}  // namespace vk::ui
