// TImageProgressbar: a windowless bar drawn from a background picture and three bar pieces (left
// cap, stretched middle, right cap), with an optional percentage caption and an optional animated
// GIF shown over the bar instead.
#pragma once

#include <cstdint>
#include <string>

#include "ui/uGraphicControl.h"

namespace vk::ui {

// The bar pieces for a filled width: the left cap, the middle (absent when the caps fill it) and
// the right cap (absent when the fill is no wider than the left cap), each full height.
struct TBarPieces {
  bool any = false;
  TRect left;
  bool hasCentre = false;
  TRect centre;
  bool hasRight = false;
  TRect right;
};
TBarPieces BarPieces(int64_t position, int64_t max, int width, int height, int leftWidth,
                     int rightWidth);
// "37.5 %": position / max × 100 with one decimal, a blank, and the percent sign; 0.0 % for a
// maximum of 0.
std::string ProgressCaption(int64_t position, int64_t max);

class TImageProgressbar : public TGraphicControl {
 public:
  explicit TImageProgressbar(TControlHost* parent);
  ~TImageProgressbar() override;

  int64_t Max = 100;
  int64_t Min = 0;  // not used in drawing
  int64_t Position() const { return position_; }
  void SetPosition(int64_t position);  // no clamping
  int16_t Step = 0;                    // stored only
  bool ShowCaption = false;
  // Sizes the control to the picture.
  void SetPicMain(const TPicture& picture);
  const TPicture& PicMain() const { return picMain_; }
  // An empty assignment is ignored.
  void SetBarPictures(const TPicture& left, const TPicture& centre, const TPicture& right);
  // Only an animated GIF is taken; anything else leaves the animation empty. False then.
  bool SetPicAnimate(const TPicture& picture);
  const TPicture& PicAnimate() const { return picAnimate_; }
  bool Animate() const { return animate_; }
  void SetAnimate(bool on);
  // The animation's next frame (the parent's timer calls it).
  void AdvanceFrame();
  int AnimationFrame() const { return frame_; }

  void Paint(TCanvas& canvas) override;

 private:
  int64_t position_ = 0;
  TPicture picMain_, barLeft_, barCentre_, barRight_, picAnimate_;
  bool animate_ = false;
  int frame_ = 0;
};

}  // namespace vk::ui
