// The two passive windowless controls of the skins: a label (text on the parent's background)
// and an image (a picture at its own size or stretched). Neither takes the mouse, so that a press
// on them reaches the form below, which drags the window from there.
#pragma once

#include "ui/uGraphicControl.h"

namespace vk::ui {

class TLabel : public TGraphicControl {
 public:
  explicit TLabel(TControlHost* parent) : TGraphicControl(parent) {}
  TAlignment Alignment = taLeftJustify;
  // Sets the width to the caption's width in the canvas's font at the next paint.
  bool AutoWidth = true;
  // Clicks reach a label only when it asks for them (the "立即更新" link).
  bool TakesClicks = false;
  // How a caption wider than the label is cut when the width is fixed (AutoWidth off).
  TEllipsisPosition EllipsisPosition = epNone;
  void Paint(TCanvas& canvas) override;
  bool MouseTransparent() const override { return !TakesClicks; }
  // The caption's width as last measured by a paint; 0 before the first.
  int MeasuredWidth() const { return measured_; }

 private:
  int measured_ = 0;
};

class TImage : public TGraphicControl {
 public:
  explicit TImage(TControlHost* parent) : TGraphicControl(parent) {}
  // Sets the picture; the control takes its size unless Stretch is on.
  void SetPicture(const TPicture& picture);
  const TPicture& Picture() const { return picture_; }
  bool Stretch = false;
  void Paint(TCanvas& canvas) override;
  bool MouseTransparent() const override { return true; }

 private:
  TPicture picture_;
};

}  // namespace vk::ui
