/*
 * Draws progress as left, centre and right pictures, or a GIF frame in their place while animation
 * is on. SetPicAnimate has to come before SetAnimate, which starts the host's timer only when a
 * GIF is present. Each AdvanceFrame call then steps frame_ and asks for a repaint.
 */
#include "ui/uImageProgressbar.h"

#include <cmath>
#include <algorithm>
#include <cstdio>

namespace vk::ui {

TBarPieces BarPieces(int64_t position, int64_t max, int width, int height, int leftWidth,
                     int rightWidth) {
  TBarPieces p;
  if (position <= 0 || max <= 0) return p;
  // The filled width in pixels: 50 of 200 on a width of 100 gives 25. With end pieces 5 wide, the
  // centre covers 5 to 20 and the right piece 20 to 25.
  int f = static_cast<int>(std::lround(static_cast<double>(position) / static_cast<double>(max) *
                                       width));
  p.any = true;
  p.left = TRect::Bounds(0, 0, leftWidth, height);
  // Short fills lose pieces: at 8 pixels there is no centre and the right piece, 3 to 8, overlaps
  // the left one; at 3 only the left piece remains, at full width.
  if (leftWidth + rightWidth < f) {
    p.hasCentre = true;
    p.centre = TRect::Bounds(leftWidth, 0, f - leftWidth - rightWidth, height);
  }
  if (leftWidth < f) {
    p.hasRight = true;
    p.right = TRect::Bounds(f - rightWidth, 0, rightWidth, height);
  }
  return p;
}

std::string ProgressCaption(int64_t position, int64_t max) {
  // A max of 0 would divide by zero, so it reads as 0.0 %; 1 of 8 gives 12.5 %.
  double p = max == 0 ? 0.0 : static_cast<double>(position) / static_cast<double>(max) * 100.0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f %%", p);
  return buf;
}

TImageProgressbar::TImageProgressbar(TControlHost* parent) : TGraphicControl(parent) {}

TImageProgressbar::~TImageProgressbar() {
  // Stops the timer while the control is still registered, since the base destructor removes it
  // from the host afterwards.
  if (Parent()) Parent()->SetControlTimer(*this, 0, false);
}

void TImageProgressbar::SetPosition(int64_t position) {
  position_ = position;
  Invalidate();
}

void TImageProgressbar::SetPicMain(const TPicture& picture) {
  picMain_ = picture;
  if (!picture.Empty()) SetBoundsRect(TRect::Bounds(Left(), Top(), picture.width, picture.height));
  Invalidate();
}

void TImageProgressbar::SetBarPictures(const TPicture& left, const TPicture& centre,
                                       const TPicture& right) {
  // An empty picture means no change, so single pieces can be replaced.
  if (!left.Empty()) barLeft_ = left;
  if (!centre.Empty()) barCentre_ = centre;
  if (!right.Empty()) barRight_ = right;
  Invalidate();
}

bool TImageProgressbar::SetPicAnimate(const TPicture& picture) {
  if (!picture.gif || picture.Empty()) {
    // A refused picture also drops the former GIF, so Paint goes back to the bar even with
    // animate_ set.
    picAnimate_ = {};
    return false;
  }
  picAnimate_ = picture;
  return true;
}

void TImageProgressbar::SetAnimate(bool on) {
  animate_ = on;
  if (picAnimate_.Empty()) return;  // a flag only without a GIF
  frame_ = 0;
  if (Parent()) Parent()->SetControlTimer(*this, static_cast<uint32_t>(picAnimate_.frameDelayMs), on);
  Invalidate();
}

void TImageProgressbar::AdvanceFrame() {
  if (!animate_ || picAnimate_.Empty()) return;
  // Wraps to the first frame after the last; the lower bound of 1 prevents a modulo by zero.
  frame_ = (frame_ + 1) % std::max(1, picAnimate_.frameCount);
  Invalidate();
}

void TImageProgressbar::Paint(TCanvas& canvas) {
  if (animate_ && !picAnimate_.Empty()) {
    canvas.DrawPictureFrame(picAnimate_, frame_, ClientRect());
  } else {
    if (!picMain_.Empty()) canvas.DrawPicture(picMain_, ClientRect());
    TBarPieces p = BarPieces(position_, Max, Width(), Height(), barLeft_.width, barRight_.width);
    if (p.any) {
      if (!barLeft_.Empty()) canvas.DrawPicture(barLeft_, p.left);
      if (p.hasCentre && !barCentre_.Empty()) canvas.DrawPicture(barCentre_, p.centre);
      if (p.hasRight && !barRight_.Empty()) canvas.DrawPicture(barRight_, p.right);
    }
  }
  if (ShowCaption) canvas.DrawText(ProgressCaption(position_, Max), ClientRect(), Font(), {taCenter});
}

}  // namespace vk::ui
