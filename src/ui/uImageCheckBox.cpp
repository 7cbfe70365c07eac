/*
 * Draws a box from a picture strip with a caption beside it, and toggles it on a left release
 * inside. The enter, move and leave calls keep hovered_, the press sets pressed_, and both go into
 * the choice of the frame. The host's own Click call does nothing here; MouseUp, which comes after
 * it, changes the state and then fires OnClick through the base class.
 */
#include "ui/uImageCheckBox.h"

#include "ui/uPictureStrip.h"
#include "ui/uTextEllipsis.h"

namespace vk::ui {

TImageCheckBox::TImageCheckBox(TControlHost* parent) : TGraphicControl(parent) {
  SetBounds(0, 0, 97, 17);
}

void TImageCheckBox::SetState(TCheckBoxState state) {
  state_ = state;
  Invalidate();
}

void TImageCheckBox::SetChecked(bool checked) { SetState(checked ? cbChecked : cbUnchecked); }

int TImageCheckBox::CheckBoxFrameNow() const {
  return CheckBoxFrame(state_, Enabled(), hovered_, pressed_);
}

void TImageCheckBox::Toggle() {
  if (!Enabled() || ReadOnly) return;
  state_ = state_ == cbChecked ? cbUnchecked : cbChecked;
  Invalidate();
}

void TImageCheckBox::Paint(TCanvas& canvas) {
  TFont f = Font();
  if (!Enabled() && DisabledFontColor != clNone) f.color = DisabledFontColor;
  int fw = StripFrameWidth(PngCheckBox, Height());
  // Any alignment other than right is treated as left, here and when the caption is drawn.
  TStripLayout l = StripLayout({Width(), Height()}, fw, PngCheckBox.height,
                               Alignment == taRightJustify ? taRightJustify : taLeftJustify);
  if (!PngCheckBox.Empty())
    canvas.DrawPicturePart(PngCheckBox, StripFrameRect(PngCheckBox, CheckBoxFrameNow()), l.frame);
  std::string text = ShortenText(Caption(), l.text.Width(), EndElipsis ? epEndEllipsis : epNone,
                                 [&](const std::string& s) { return canvas.TextExtent(s, f).width; });
  canvas.DrawText(text, l.text, f, {Alignment == taRightJustify ? taRightJustify : taLeftJustify});
}

void TImageCheckBox::MouseEnter() {
  if (Enabled() && !ReadOnly && !hovered_ && !pressed_) {
    hovered_ = true;
    Invalidate();
  }
  TGraphicControl::MouseEnter();
}

void TImageCheckBox::MouseMove(TPoint point) {
  // Repeats the rule of MouseEnter, so a box that becomes enabled or writable under a resting
  // cursor lights up on the next move.
  if (Enabled() && !ReadOnly && !hovered_ && !pressed_) {
    hovered_ = true;
    Invalidate();
  }
  TGraphicControl::MouseMove(point);
}

void TImageCheckBox::MouseLeave() {
  if (Enabled() && hovered_) {
    // Leaving also drops the pressed look. Coming back with the button still held restores only
    // the hover, yet a release inside still toggles.
    hovered_ = pressed_ = false;
    Invalidate();
  }
  TGraphicControl::MouseLeave();
}

void TImageCheckBox::MouseDown(TMouseButton button, TPoint point) {
  if (button == mbLeft && Enabled() && !ReadOnly && hovered_) {
    pressed_ = true;
    Invalidate();
  }
  TGraphicControl::MouseDown(button, point);
}

void TImageCheckBox::MouseUp(TMouseButton button, TPoint point, bool cursorInside) {
  // OnMouseUp fires before the toggle and sees the old state, while OnClick below sees the new
  // one.
  TGraphicControl::MouseUp(button, point, cursorInside);
  if (button == mbLeft && cursorInside && Enabled() && !ReadOnly) {
    pressed_ = false;
    Toggle();
    TGraphicControl::Click();
  }
}

}  // namespace vk::ui
