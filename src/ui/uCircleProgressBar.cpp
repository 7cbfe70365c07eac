#include "ui/uCircleProgressBar.h"

#include <algorithm>
#include <cmath>

namespace vk::ui {

int CirclePercentage(int position, int min, int max) {
  if (position < 1 || position > max || max - min == 0) return 0;
  return static_cast<int>(std::lround(position * 100.0 / (max - min)));
}

TCircleGeometry CircleGeometry(TSize size, double bgRadiusPer, bool bgEnable, TCircleType type,
                               int bgWidth, int circleWidth) {
  TCircleGeometry g;
  g.centre = {size.width / 2, size.height / 2};
  g.baseRadius = static_cast<int>(std::lround(std::min(g.centre.x, g.centre.y) * bgRadiusPer));
  g.progressRadius = g.baseRadius;
  if (bgEnable && (type == cctPie || type == cctArc))
    g.progressRadius = g.baseRadius - bgWidth - circleWidth;
  return g;
}

TCircleProgressBar::TCircleProgressBar(TControlHost* parent, bool antialiased)
    : TGraphicControl(parent), antialiased_(antialiased) {
  interval_ = static_cast<uint32_t>(MarqueeInterval);
  SetBounds(0, 0, 100, 100);
}

TCircleProgressBar::~TCircleProgressBar() {
  // The timer is stopped and detached before the control goes.
  if (timerRunning_ && Parent()) Parent()->SetControlTimer(*this, interval_, false);
}

void TCircleProgressBar::SetPosition(int position) {
  if (!Enabled() || position == position_) return;
  position_ = std::min(position, max_);
  // Only marked for repainting: the repaint comes with the window's next paint, never inside
  // this call, so that no waiting message (a newer record, a task's end) runs in the middle of
  // the caller's update.
  Invalidate();
  if (style_ != pbstMarquee && OnChange) OnChange(*this);
}

void TCircleProgressBar::SetMin(int min) {
  if (!Enabled()) return;
  min_ = (min < 0 || min > max_) ? 0 : min;
  Invalidate();
}

void TCircleProgressBar::SetMax(int max) {
  if (!Enabled()) return;
  max_ = max;
  Invalidate();
}

void TCircleProgressBar::SetBGRadiusPer(double value) {
  bgRadiusPer_ = (value < 0.1 || value > 1.0) ? 0.9 : value;
  Invalidate();
}

void TCircleProgressBar::SetStyle(TProgressBarStyle style) {
  style_ = style;
  UpdateTimer();
  Invalidate();
}

void TCircleProgressBar::EnabledChanged() {
  UpdateTimer();
  Invalidate();
}

void TCircleProgressBar::UpdateTimer() {
  bool run = Enabled() && style_ == pbstMarquee;
  if (run == timerRunning_) return;
  timerRunning_ = run;
  if (Parent()) Parent()->SetControlTimer(*this, interval_, run);
}

void TCircleProgressBar::MarqueeTick() {
  // Written directly, so the marquee may pass Max before it starts again at 1.
  if (position_ < max_) position_ += MarqueeStep;
  else position_ = 1;
  Invalidate();
}

void TCircleProgressBar::Paint(TCanvas& canvas) {
  TCircleGeometry g = CircleGeometry({Width(), Height()}, bgRadiusPer_, BGEnable, CircleType,
                                     BGWidth, CircleWidth);
  auto square = [&](int r) { return TRect::Bounds(g.centre.x - r, g.centre.y - r, 2 * r, 2 * r); };
  auto figure = [&] {
    if (CircleType == cctPie) return antialiased_ ? cfPieOutline : cfPieFilled;
    return cfArc;
  };
  if (BGEnable) canvas.DrawCircleFigure(square(g.baseRadius), 360, figure(), BGColor, BGWidth, antialiased_);
  int pct = Percentage();
  if (position_ > 0) {
    int sweep = static_cast<int>(std::lround(pct * 3.6));
    // The plain renderer draws a sweep of 0 as the full circle; nothing is drawn for it here,
    // because a ring that shows 0 % full would say the opposite of the text in its middle.
    if (sweep > 0 || antialiased_)
      canvas.DrawCircleFigure(square(g.progressRadius), sweep, figure(), CircleColor, CircleWidth,
                              antialiased_);
  }
  if (DisplayProgressText) {
    std::string text = std::to_string(pct) + "%";
    TSize e = canvas.TextExtent(text, Font());
    TRect r = TRect::Bounds(g.centre.x - e.width / 2, g.centre.y - e.height / 2, e.width, e.height);
    canvas.DrawText(text, r, Font(), {taLeftJustify, false, true});
  }
}

}  // namespace vk::ui
