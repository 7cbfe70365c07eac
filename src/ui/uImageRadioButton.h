// TImageRadioButton: a windowless radio button drawn from a picture strip; checking one clears
// the other radio buttons of the same parent.
#pragma once

#include "ui/uGraphicControl.h"

namespace vk::ui {

class TImageRadioButton : public TGraphicControl {
 public:
  explicit TImageRadioButton(TControlHost* parent);  // 97 × 17

  TAlignment Alignment = taLeftJustify;
  bool Checked() const { return checked_; }
  // A new value is stored, the others of the parent are cleared, and the button repaints.
  void SetChecked(bool checked);
  TPicture PngRadioButton;
  bool Hovered() const { return hovered_; }
  int Frame() const;

  void Paint(TCanvas& canvas) override;
  void MouseEnter() override;
  void MouseLeave() override;
  void MouseMove(TPoint point) override;
  void MouseDown(TMouseButton button, TPoint point) override;
  void MouseUp(TMouseButton button, TPoint point, bool cursorInside) override;
  void Click() override {}

 private:
  void ClearOthers();
  bool checked_ = false;
  bool hovered_ = false;
};

}  // namespace vk::ui
