// TImageCheckBox: a windowless check box drawn from a picture strip (uPictureStrip.h), with three
// states; a grayed box becomes checked when clicked.
#pragma once

#include "ui/uGraphicControl.h"

namespace vk::ui {

class TImageCheckBox : public TGraphicControl {
 public:
  explicit TImageCheckBox(TControlHost* parent);  // 97 × 17

  TAlignment Alignment = taLeftJustify;  // left or right only
  TCheckBoxState State() const { return state_; }
  void SetState(TCheckBoxState state);
  bool Checked() const { return state_ == cbChecked; }
  // Sets the state without a click event.
  void SetChecked(bool checked);
  TPicture PngCheckBox;
  TColor DisabledFontColor = clNone;
  bool EndElipsis = false;
  bool ReadOnly = false;

  bool Hovered() const { return hovered_; }
  bool Pressed() const { return pressed_; }
  int Frame() const { return CheckBoxFrameNow(); }
  // unchecked → checked, checked → unchecked, grayed → checked; only when enabled and writable.
  void Toggle();

  void Paint(TCanvas& canvas) override;
  void MouseEnter() override;
  void MouseLeave() override;
  void MouseMove(TPoint point) override;
  void MouseDown(TMouseButton button, TPoint point) override;
  void MouseUp(TMouseButton button, TPoint point, bool cursorInside) override;
  // Clicks come through MouseUp, which toggles first.
  void Click() override {}

 private:
  int CheckBoxFrameNow() const;
  TCheckBoxState state_ = cbUnchecked;
  bool hovered_ = false;
  bool pressed_ = false;
};

}  // namespace vk::ui
