// TCircleProgressBar: a windowless ring (pie, arc or circle) that fills clockwise from 12
// o'clock, with the percentage in its centre, and a marquee mode that runs the ring round on a
// timer. It draws antialiased when the system's GDI+ can be loaded, else with the plain renderer.
#pragma once

#include <cstdint>
#include <string>

#include "ui/uGraphicControl.h"

namespace vk::ui {

enum TProgressBarStyle : uint8_t { pbstNormal, pbstMarquee };
enum TCircleType : uint8_t { cctPie, cctArc, cctCircle };

// 0 when position < 1 or position > max, else position × 100 / (max − min), rounded.
int CirclePercentage(int position, int min, int max);
// The ring's geometry for a control of `size`: the centre, the base radius R and the progress
// radius r.
struct TCircleGeometry {
  TPoint centre;
  int baseRadius = 0;
  int progressRadius = 0;
};
TCircleGeometry CircleGeometry(TSize size, double bgRadiusPer, bool bgEnable, TCircleType type,
                               int bgWidth, int circleWidth);

class TCircleProgressBar : public TGraphicControl {
 public:
  // `antialiased`: whether GDI+ could be loaded (the caller checks once, without an error box).
  TCircleProgressBar(TControlHost* parent, bool antialiased);
  ~TCircleProgressBar() override;

  int Position() const { return position_; }
  // Ignored while disabled or when equal; clamped to Max; processes pending messages at once;
  // OnChange unless marquee.
  void SetPosition(int position);
  int Min() const { return min_; }
  void SetMin(int min);  // only while enabled; 0 when negative or above Max
  int Max() const { return max_; }
  void SetMax(int max);  // only while enabled; Position is not clamped
  TProgressBarStyle Style() const { return style_; }
  void SetStyle(TProgressBarStyle style);
  TCircleType CircleType = cctPie;
  TColor CircleColor = clSkyBlue;
  int CircleWidth = 3;
  bool BGEnable = true;
  TColor BGColor = clWhite;
  int BGWidth = 3;
  double BGRadiusPer() const { return bgRadiusPer_; }
  void SetBGRadiusPer(double value);  // outside 0.1 .. 1 stores 0.9
  bool DisplayProgressText = true;
  int MarqueeStep = 10;
  int MarqueeInterval = 100;  // taken when the control is created
  std::function<void(TCircleProgressBar& sender)> OnChange;

  int Percentage() const { return CirclePercentage(position_, min_, max_); }
  bool MarqueeRunning() const { return timerRunning_; }
  bool Antialiased() const { return antialiased_; }
  // One tick of the marquee timer.
  void MarqueeTick();

  void Paint(TCanvas& canvas) override;

 protected:
  void EnabledChanged() override;

 private:
  void UpdateTimer();
  int position_ = 25;
  int min_ = 0;
  int max_ = 100;
  TProgressBarStyle style_ = pbstNormal;
  double bgRadiusPer_ = 0.9;
  bool antialiased_;
  bool timerRunning_ = false;
  uint32_t interval_;
};

}  // namespace vk::ui
