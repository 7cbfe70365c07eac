/*
 * Draws a button from state_, down_ and hoverColour_ and moves these along with the mouse. The
 * host calls Click before MouseUp, so Click settles down_ through SetDown and MouseUp then brings
 * state_ in line with it and with the cursor's place. A badge enlarges the bounds, and the former
 * ones are kept in the old fields, which Paint uses to put picture and caption where they were. A
 * nonzero oldHeight_ is the mark that the enlargement is in force.
 */
#include "ui/uImageButton.h"

#include <string>

#include "ui/uTextEllipsis.h"

namespace vk::ui {

// Hovering keeps the down picture for a btDown button that is down: bsHover with down true gives
// bpDown, otherwise bpOver. A press also shows bpDown for this type, so bpClick belongs to the
// other types.
TButtonPicture PictureForState(TButtonState state, TButtonType type, bool down) {
  switch (state) {
    case bsNormal: return bpNormal;
    case bsHover: return type == btDown && down ? bpDown : bpOver;
    case bsPressed: return type == btDown ? bpDown : bpClick;
    case bsDown: return bpDown;
    case bsDisabled: return bpDisable;
  }
  return bpNormal;
}

TRect BadgeEnlargedBounds(const TRect& b) {
  // The bottom edge stays in place: a button at top 20, 100 wide and 30 high, becomes top 12, 102
  // by 38, and still ends at 50.
  return TRect::Bounds(b.left, b.top - 8, b.Width() + 2, b.Height() + 8);
}

TRect PicturePlacement(TSize client, TSize picture, bool stretch, bool centre, int imageXOffset,
                       int imageYOffset, int topShift) {
  // While shifted, centring and image offsets are ignored. A stretched picture fills the rows from
  // topShift down, so 38 rows with a shift of 8 leave 30.
  if (topShift != 0) {
    if (stretch) return {0, topShift, client.width, client.height};
    return TRect::Bounds(0, topShift, picture.width, picture.height);
  }
  if (stretch) return {0, 0, client.width, client.height};
  // Offsets are subtracted, so positive ones move the picture left and up. A picture wider than
  // the client starts outside it: 30 less 35 gives -5 / 2 = -2.
  if (centre) {
    // Integer division rounds toward zero, as the rule asks.
    int x = (client.width - picture.width) / 2 - imageXOffset;
    int y = (client.height - picture.height) / 2 - imageYOffset;
    return TRect::Bounds(x, y, picture.width, picture.height);
  }
  return TRect::Bounds(0, 0, picture.width, picture.height);
}

TRect CaptionRect(TSize client, int topShift, TSize formerSize, bool enlarged, int captionXOffset,
                  int captionYOffset, bool pressedOffset) {
  TRect r = enlarged ? TRect::Bounds(0, topShift, formerSize.width, formerSize.height)
                     : TRect{0, 0, client.width, client.height};
  // Only the left and top edges move, so the rectangle shrinks and a centred caption shifts by
  // half the offset: with 10 on a width of 100 the centre goes from 50 to 55.
  r.left += captionXOffset;
  r.top += captionYOffset;
  if (pressedOffset) r = r.Offset(1, 1);
  return r;
}

TImageButton::TImageButton(TControlHost* parent) : TGraphicControl(parent) {}

const TPicture& TImageButton::CurrentPicture() const {
  switch (PictureForState(state_, ButtonType, down_)) {
    case bpNormal: return PngNormal;
    case bpOver: return PngOver;
    case bpClick: return PngClick;
    case bpDown: return PngDown;
    case bpDisable: return PngDisable;
  }
  return PngNormal;
}

void TImageButton::SizeToPicture(const TPicture& picture) {
  // An empty picture leaves the size alone, so a state without a picture does not collapse the
  // button.
  if (picture.Empty()) return;
  if (Width() != picture.width || Height() != picture.height)
    SetBoundsRect(TRect::Bounds(Left(), Top(), picture.width, picture.height));
}

void TImageButton::SetPngNormal(const TPicture& picture) {
  PngNormal = picture;
  if (autoSize_) SizeToPicture(PngNormal);
  Invalidate();
}

void TImageButton::SetPngBadge(const TPicture& picture) {
  PngBadge = picture;
  Invalidate();
}

void TImageButton::SetBadgeNum(uint8_t number) {
  badgeNum_ = number;
  // The enlargement follows at once, so that hit tests and the parent's repaint see the bounds
  // the next paint draws in.
  ApplyBadgeBounds(!PngBadge.Empty() && badgeNum_ > 0);
  Invalidate();
}

void TImageButton::SetAutoSize(bool on) {
  autoSize_ = on;
  if (on) SizeToPicture(PngNormal);
}

void TImageButton::SetStretch(bool on) {
  stretch_ = on;
  if (on) center_ = false;
  Invalidate();
}

void TImageButton::SetCenter(bool on) {
  center_ = on;
  if (on) stretch_ = false;
  Invalidate();
}

void TImageButton::ApplyBadgeBounds(bool show) {
  if (show) {
    // Already enlarged. Going on would add another 8 rows and save the enlarged bounds as the
    // former ones.
    if (oldHeight_ != 0) return;
    oldTop_ = Top();
    oldWidth_ = Width();
    oldHeight_ = Height();
    SetBoundsRect(BadgeEnlargedBounds(BoundsRect()));
    return;
  }
  if (oldHeight_ == 0) return;
  // All three bounds come back, also a top of 0: a button at the top edge of its parent must not
  // stay 8 pixels above it after its badge went away.
  SetBoundsRect(TRect::Bounds(Left(), oldTop_, oldWidth_, oldHeight_));
  // Clearing oldHeight_ also marks the button as not enlarged, so a later badge saves fresh
  // bounds.
  oldTop_ = oldWidth_ = oldHeight_ = 0;
}

void TImageButton::Paint(TCanvas& canvas) {
  if (BackgroundColor != clNone) canvas.FillRect(ClientRect(), BackgroundColor);
  const TPicture& pic = CurrentPicture();
  bool enlarged = oldHeight_ != 0;
  // Rows added above the former top: with a former top of 20 and a present one of 12, the content
  // starts at row 8.
  int shift = enlarged ? oldTop_ - Top() : 0;
  if (!pic.Empty()) {
    // Skipped while enlarged, since fitting the bounds to the picture would take away the rows the
    // badge needs.
    if (autoSize_ && !enlarged) SizeToPicture(pic);
    TRect dest = PicturePlacement({Width(), Height()}, pic.Size(), stretch_, center_,
                                  ImageXOffset, ImageYOffset, shift);
    canvas.DrawPicture(pic, dest);
  }
  if (!Caption().empty()) {
    TRect r = CaptionRect({Width(), Height()}, shift, {oldWidth_, oldHeight_}, enlarged,
                          CaptionXOffset, CaptionYOffset, state_ == bsPressed && OffsetClick);
    TFont f = Font();
    if (hoverColour_ && OverFontColor != clNone) f.color = OverFontColor;
    // Comes after the hover colour, so the disabled colour wins when both apply.
    if (!Enabled() && DisabledFontColor != clNone) f.color = DisabledFontColor;
    std::string text = ShortenText(Caption(), r.Width(), EllipsisPosition,
                                   [&](const std::string& s) { return canvas.TextExtent(s, f).width; });
    canvas.DrawText(text, r, f, {Alignment, true, true});
  }
  bool badge = !PngBadge.Empty() && badgeNum_ > 0;
  // SetPngBadge does not touch the bounds, so a badge picture set after its number enlarges the
  // button only here. The change invalidates the button, and the next paint places picture and
  // caption by the new bounds.
  ApplyBadgeBounds(badge);
  if (badge) {
    TRect br = TRect::Bounds(Width() - PngBadge.width, 0, PngBadge.width, PngBadge.height);
    canvas.DrawPicture(PngBadge, br);
    canvas.DrawText(std::to_string(badgeNum_), br, BadgeFont, {taCenter, true, true});
  }
}

void TImageButton::MouseEnter() {
  EnterRule();
  TGraphicControl::MouseEnter();
}

void TImageButton::MouseLeave() {
  LeaveRule();
  TGraphicControl::MouseLeave();
}

void TImageButton::EnterRule() {
  // A button that is down also goes to bsHover; down_ remembers that it is down, and LeaveRule
  // reads it to restore bsDown.
  if (Enabled() && state_ != bsHover) {
    hoverColour_ = true;
    state_ = bsHover;
    Invalidate();
  }
}

void TImageButton::LeaveRule() {
  if (Enabled()) {
    if (ButtonType == btDown) {
      if (state_ != bsDown) state_ = down_ ? bsDown : bsNormal;
    } else if (state_ != bsNormal) {
      state_ = bsNormal;
    }
    hoverColour_ = false;
    Invalidate();
  }
}

void TImageButton::MouseDown(TMouseButton button, TPoint point) {
  if (Enabled() && AllowClick && state_ != bsPressed) {
    state_ = bsPressed;
    Invalidate();
  }
  TGraphicControl::MouseDown(button, point);
}

void TImageButton::Click() {
  // With AllowClick off nothing below happens: no modal result, no change of the down state and no
  // OnClick.
  if (!AllowClick) return;
  if (ModalResult != mrNone && Parent()) Parent()->SetModalResult(ModalResult);
  // A toggle, so clicking a btDown button that is already down releases it, and a group can end
  // with none down. Other types come out of SetDown released.
  SetDown(!down_);
  if (GroupIndex != 0 && Parent()) {
    // Every other image button of the parent is released, whatever its own group.
    for (TGraphicControl* c : Parent()->Controls()) {
      if (c == this) continue;
      if (auto* b = dynamic_cast<TImageButton*>(c)) b->SetDown(false);
    }
  }
  // Called last, so that an OnClick handler sees the new down state and the rest of the group
  // released.
  TGraphicControl::Click();
}

void TImageButton::MouseUp(TMouseButton button, TPoint point, bool cursorInside) {
  if (Enabled()) {
    hoverColour_ = false;
    if (ButtonType == btNone) state_ = bsHover;
    else if (down_) state_ = bsDown;
    Invalidate();
    TGraphicControl::MouseUp(button, point, cursorInside);
    // The release ends as if the cursor had just entered or left, by where it is now.
    if (cursorInside) EnterRule();
    else LeaveRule();
    return;
  }
  TGraphicControl::MouseUp(button, point, cursorInside);
}

void TImageButton::SetDown(bool down) {
  down_ = down;
  // down_ is still stored while disabled, and EnabledChanged applies it once the button is enabled
  // again.
  if (!Enabled()) state_ = bsDisabled;
  else if (ButtonType == btDown) state_ = down ? bsDown : bsNormal;
  else {
    // Only a btDown button can stay down, so the request is dropped for other types.
    down_ = false;
    state_ = bsNormal;
  }
  Invalidate();
}

void TImageButton::EnabledChanged() {
  if (Enabled()) SetDown(down_);
  else {
    state_ = bsDisabled;
    Invalidate();
  }
}

}  // namespace vk::ui
