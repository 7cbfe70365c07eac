/*
 * Each button holds a checked and a hovered flag, and Paint turns them into a strip frame, so a
 * state change needs its Invalidate to become visible. A left press checks the button and clears
 * its siblings; a release with the cursor inside fires the click. Siblings are found through the
 * parent's control list, so the parent alone defines a group.
 */
#include "ui/uImageRadioButton.h"

#include "ui/uPictureStrip.h"

namespace vk::ui {

TImageRadioButton::TImageRadioButton(TControlHost* parent) : TGraphicControl(parent) {
  SetBounds(0, 0, 97, 17);
}

int TImageRadioButton::Frame() const { return RadioButtonFrame(checked_, Enabled(), hovered_); }

// Writes the siblings' fields directly instead of going through SetChecked. Without a parent there
// is no group and nothing happens.
void TImageRadioButton::ClearOthers() {
  if (!Parent()) return;
  for (TGraphicControl* c : Parent()->Controls()) {
    auto* r = dynamic_cast<TImageRadioButton*>(c);
    if (!r || r == this) continue;
    r->checked_ = false;
    r->hovered_ = false;
    r->Invalidate();
  }
}

void TImageRadioButton::SetChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  // Unchecking leaves the siblings alone, so a group can end up with none checked.
  if (checked_) ClearOthers();
  Invalidate();
}

void TImageRadioButton::Paint(TCanvas& canvas) {
  // The height follows the strip's at every paint.
  if (!PngRadioButton.Empty() && Height() != PngRadioButton.height)
    SetBoundsRect(TRect::Bounds(Left(), Top(), Width(), PngRadioButton.height));
  // With no strip the height stands in for the frame width: at 17 high, left-aligned text starts
  // at 17 + 4 = 21.
  int fw = StripFrameWidth(PngRadioButton, Height());
  TAlignment a = Alignment == taRightJustify ? taRightJustify : taLeftJustify;
  TStripLayout l = StripLayout({Width(), Height()}, fw, PngRadioButton.height, a);
  if (!PngRadioButton.Empty())
    canvas.DrawPicturePart(PngRadioButton, StripFrameRect(PngRadioButton, Frame()), l.frame);
  canvas.DrawText(Caption(), l.text, Font(), {a});
}

void TImageRadioButton::MouseEnter() {
  hovered_ = true;
  Invalidate();
  TGraphicControl::MouseEnter();
}

void TImageRadioButton::MouseMove(TPoint point) {
  if (Enabled() && !hovered_) {
    hovered_ = true;
    Invalidate();
  }
  TGraphicControl::MouseMove(point);
}

void TImageRadioButton::MouseLeave() {
  hovered_ = false;
  Invalidate();
  TGraphicControl::MouseLeave();
}

void TImageRadioButton::MouseDown(TMouseButton button, TPoint point) {
  if (button == mbLeft && hovered_) {
    checked_ = true;
    ClearOthers();
    Invalidate();
  }
  TGraphicControl::MouseDown(button, point);
}

void TImageRadioButton::MouseUp(TMouseButton button, TPoint point, bool cursorInside) {
  TGraphicControl::MouseUp(button, point, cursorInside);
  if (button == mbLeft && cursorInside && hovered_) {
    ClearOthers();
    Invalidate();
    // Qualified because this class overrides Click with an empty body, where an unqualified call
    // would land.
    TGraphicControl::Click();
  }
}

}  // namespace vk::ui
