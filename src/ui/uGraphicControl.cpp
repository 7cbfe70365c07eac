/*
 * Keeps a host's list of controls and turns the host's mouse events into enter, move, press, click
 * and release calls on single controls. A control adds itself to its host when built and removes
 * itself when destroyed; the host keeps raw pointers and does not own them. ControlAt picks the
 * target, SetHovered sends the leave and enter calls, and a press stores the target in captured_
 * until the same button is released. Handlers may destroy controls, so Holds is asked again
 * between many of these steps.
 */
#include "ui/uGraphicControl.h"

#include <algorithm>

namespace vk::ui {

TGraphicControl::TGraphicControl(TControlHost* parent) : parent_(parent) {
  if (parent_) parent_->Add(this);
}

TGraphicControl::~TGraphicControl() {
  if (parent_) parent_->Remove(this);
}

void TGraphicControl::SetBounds(int left, int top, int width, int height) {
  SetBoundsRect(TRect::Bounds(left, top, width, height));
}

void TGraphicControl::SetBoundsRect(const TRect& rect) {
  if (rect == bounds_) return;
  // Invalidated before and after the change, so that both the area left behind and the area newly
  // covered are repainted.
  Invalidate();
  bounds_ = rect;
  Invalidate();
}

void TGraphicControl::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  // Goes to the parent directly, because Invalidate does nothing once visible_ is false and a
  // hidden control would stay on the surface.
  if (parent_) parent_->InvalidateRect(bounds_);
  // The hover ends here without a MouseLeave. A press in progress stays captured, but
  // HandleMouseUp then finds the control invisible and makes no click.
  if (!visible && parent_ && parent_->hovered_ == this) parent_->hovered_ = nullptr;
}

void TGraphicControl::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  EnabledChanged();
}

void TGraphicControl::SetCaption(const std::string& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  CaptionChanged();
}

void TGraphicControl::SetFont(const TFont& font) {
  font_ = font;
  FontChanged();
}

void TGraphicControl::SetUseExplorerFont(bool on) {
  explorerFont_ = on;
  TFont f = font_;
  if (on && parent_ && parent_->ExplorerFont(f)) f.color = font_.color;
  SetFont(f);
}

void TGraphicControl::Invalidate() {
  if (parent_ && visible_) parent_->InvalidateRect(bounds_);
}

void TGraphicControl::MouseEnter() {
  if (OnMouseEnter) OnMouseEnter(*this);
}
void TGraphicControl::MouseLeave() {
  if (OnMouseLeave) OnMouseLeave(*this);
}
void TGraphicControl::MouseMove(TPoint point) {
  if (OnMouseMove) OnMouseMove(*this, point);
}
void TGraphicControl::MouseDown(TMouseButton button, TPoint point) {
  if (OnMouseDown) OnMouseDown(*this, button, point);
}
void TGraphicControl::MouseUp(TMouseButton button, TPoint point, bool) {
  if (OnMouseUp) OnMouseUp(*this, button, point);
}
void TGraphicControl::Click() {
  if (OnClick) OnClick(*this);
}

TControlHost::~TControlHost() {
  // Controls outliving their parent must not reach back into it.
  for (TGraphicControl* c : controls_) c->parent_ = nullptr;
}

void TControlHost::Add(TGraphicControl* control) { controls_.push_back(control); }

void TControlHost::Remove(TGraphicControl* control) {
  std::erase(controls_, control);
  // Both pointers must be dropped with the list entry, or the next mouse event would call into a
  // destroyed control.
  if (hovered_ == control) hovered_ = nullptr;
  if (captured_ == control) captured_ = nullptr;
}

bool TControlHost::Holds(const TGraphicControl* control) const {
  // Compares addresses only and never follows the pointer, so it may be asked about a control that
  // has just been destroyed.
  return std::find(controls_.begin(), controls_.end(), control) != controls_.end();
}

TGraphicControl* TControlHost::ControlAt(TPoint point) const {
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    if ((*it)->Visible() && !(*it)->MouseTransparent() && (*it)->BoundsRect().Contains(point))
      return *it;
  }
  return nullptr;
}

void TControlHost::PaintControls(TCanvas& canvas, const TRect& clip) {
  for (TGraphicControl* c : controls_) {
    const TRect& b = c->BoundsRect();
    // Rectangles that only touch do not meet: a control spanning 0 to 97 is skipped when the clip
    // starts at 97.
    if (!c->Visible() || b.right <= clip.left || b.left >= clip.right || b.bottom <= clip.top ||
        b.top >= clip.bottom)
      continue;
    canvas.SetOrigin({b.left, b.top});
    c->Paint(canvas);
  }
  canvas.SetOrigin({0, 0});
}

void TControlHost::SetHovered(TGraphicControl* control) {
  if (control == hovered_) return;
  TGraphicControl* old = hovered_;
  // Stored before the handlers run, so that Remove can clear it if one of them destroys the newly
  // hovered control.
  hovered_ = control;
  if (old && Holds(old)) old->MouseLeave();
  if (control && Holds(control)) control->MouseEnter();
}

static TPoint Local(const TGraphicControl& c, TPoint p) { return {p.x - c.Left(), p.y - c.Top()}; }

bool TControlHost::HandleMouseMove(TPoint point) {
  // While a button is held the pressed control keeps the mouse, as a captured window would; it
  // still learns when the cursor leaves and comes back.
  TGraphicControl* under = ControlAt(point);
  if (captured_) {
    // During a press only the captured control can be hovered; the others get no enter call until
    // the release.
    SetHovered(under == captured_ ? captured_ : nullptr);
    // The leave or enter handler may have destroyed the control; captured_ is then null, which
    // Holds answers with false.
    if (Holds(captured_)) captured_->MouseMove(Local(*captured_, point));
    return true;
  }
  SetHovered(under);
  if (under && Holds(under)) under->MouseMove(Local(*under, point));
  return under != nullptr;
}

bool TControlHost::HandleMouseDown(TMouseButton button, TPoint point) {
  TGraphicControl* under = ControlAt(point);
  SetHovered(under);
  if (!under) return false;
  // A disabled control takes no presses, but the press is still not the background's.
  if (!under->Enabled()) return true;
  // Recorded before MouseDown runs, so that a handler destroying the control also ends the capture
  // through Remove.
  captured_ = under;
  capturedButton_ = button;
  under->MouseDown(button, Local(*under, point));
  return true;
}

bool TControlHost::HandleMouseUp(TMouseButton button, TPoint point) {
  TGraphicControl* target = captured_;
  // Releasing another button leaves the capture alone: with the left button held, a right release
  // returns false and the press goes on.
  if (!target || button != capturedButton_) return false;
  captured_ = nullptr;
  // Taken before the click, whose handler may move or hide the control; MouseUp gets this earlier
  // answer.
  bool inside = target->Visible() && target->BoundsRect().Contains(point);
  // The click comes first, the release after it; the click's handler may remove the control
  // (a form closing), which the checks between the steps notice.
  if (inside && button == mbLeft && target->Enabled()) target->Click();
  if (!Holds(target)) return true;
  target->MouseUp(button, Local(*target, point), inside);
  // Hovering was limited to the captured control until now, so the control really under the cursor
  // is looked up again.
  if (Holds(target)) SetHovered(ControlAt(point));
  return true;
}

bool TControlHost::HandleDoubleClick(TPoint point) {
  TGraphicControl* under = ControlAt(point);
  if (!under) return false;
  if (under->OnDblClick) under->OnDblClick(*under);
  return true;
}

void TControlHost::HandleMouseLeave() {
  if (!captured_) SetHovered(nullptr);
}

}  // namespace vk::ui
