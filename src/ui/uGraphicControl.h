// Windowless controls and the surface that holds them. A windowless control has no window of its
// own: its parent (a form or a page) paints it on its own surface and hands it the mouse. The
// parent's part lives here as TControlHost, so that the mouse rules of every control (hover,
// press, click, release) can be driven without a window; the window classes of win32/ feed it
// their messages and give it a way to repaint.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/uCanvas.h"
#include "ui/uControlTypes.h"

namespace vk::ui {

class TControlHost;

class TGraphicControl {
 public:
  // Registers with `parent`, which paints it and hands it the mouse; a null parent is allowed for
  // a control that is never shown.
  explicit TGraphicControl(TControlHost* parent);
  virtual ~TGraphicControl();
  TGraphicControl(const TGraphicControl&) = delete;
  TGraphicControl& operator=(const TGraphicControl&) = delete;

  TControlHost* Parent() const { return parent_; }
  const TRect& BoundsRect() const { return bounds_; }
  int Left() const { return bounds_.left; }
  int Top() const { return bounds_.top; }
  int Width() const { return bounds_.Width(); }
  int Height() const { return bounds_.Height(); }
  TRect ClientRect() const { return {0, 0, Width(), Height()}; }
  void SetBounds(int left, int top, int width, int height);

  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  const TFont& Font() const { return font_; }
  void SetFont(const TFont& font);
  // UseExplorerFont: on, the control's font becomes the visual style's rebar band font (its
  // colour kept); without an active style, and when switched off, the font stays as it is.
  bool UseExplorerFont() const { return explorerFont_; }
  void SetUseExplorerFont(bool on);
  std::string Hint;
  bool ShowHint = false;

  // Asks the parent to repaint the control's rectangle.
  void Invalidate();
  // Paints in the control's own coordinates (the parent has moved the canvas origin).
  virtual void Paint(TCanvas& canvas) = 0;

  // The mouse as the parent hands it on; points are in the control's coordinates.
  virtual void MouseEnter();
  virtual void MouseLeave();
  virtual void MouseMove(TPoint point);
  virtual void MouseDown(TMouseButton button, TPoint point);
  virtual void MouseUp(TMouseButton button, TPoint point, bool cursorInside);
  // A left-button press and release inside the control, or a click made by code.
  virtual void Click();
  // A control that lets the mouse through to what lies below it (labels, images).
  virtual bool MouseTransparent() const { return false; }

  std::function<void(TGraphicControl& sender)> OnClick;
  std::function<void(TGraphicControl& sender)> OnDblClick;
  std::function<void(TGraphicControl& sender)> OnMouseEnter;
  std::function<void(TGraphicControl& sender)> OnMouseLeave;
  std::function<void(TGraphicControl& sender, TMouseButton button, TPoint point)> OnMouseDown;
  std::function<void(TGraphicControl& sender, TMouseButton button, TPoint point)> OnMouseUp;
  std::function<void(TGraphicControl& sender, TPoint point)> OnMouseMove;

 protected:
  virtual void EnabledChanged() { Invalidate(); }
  virtual void CaptionChanged() { Invalidate(); }
  virtual void FontChanged() { Invalidate(); }
  // Bounds changes that the control makes itself (auto size, badge enlargement).
  void SetBoundsRect(const TRect& rect);

 private:
  friend class TControlHost;
  TControlHost* parent_;
  TRect bounds_;
  bool visible_ = true;
  bool enabled_ = true;
  std::string caption_;
  TFont font_;
  bool explorerFont_ = false;
};

class TControlHost {
 public:
  TControlHost() = default;
  virtual ~TControlHost();
  TControlHost(const TControlHost&) = delete;
  TControlHost& operator=(const TControlHost&) = delete;

  // In creation order; painting follows it, hit tests run from the last one back.
  const std::vector<TGraphicControl*>& Controls() const { return controls_; }
  bool Holds(const TGraphicControl* control) const;
  // The topmost visible control at `point` (parent coordinates); null when none.
  TGraphicControl* ControlAt(TPoint point) const;

  // Paints every visible control that meets `clip`, each at its position.
  void PaintControls(TCanvas& canvas, const TRect& clip);
  // The parent's mouse, in parent coordinates. True when a control took it (the parent then
  // does not treat it as a press on its own background).
  bool HandleMouseMove(TPoint point);
  bool HandleMouseDown(TMouseButton button, TPoint point);
  bool HandleMouseUp(TMouseButton button, TPoint point);
  bool HandleDoubleClick(TPoint point);
  void HandleMouseLeave();
  // The control under the mouse now; null when none.
  TGraphicControl* HoveredControl() const { return hovered_; }

  // What the window behind the host provides. The plain host repaints nothing, has no timers and
  // no owning form.
  virtual void InvalidateRect(const TRect&) {}
  virtual void SetControlTimer(TGraphicControl&, uint32_t /*intervalMs*/, bool /*run*/) {}
  virtual void SetModalResult(int) {}
  // The form's font, which a control's font with an empty name takes.
  virtual std::string FontName() const { return {}; }
  // The font the active visual style gives the rebar band; false without an active style.
  virtual bool ExplorerFont(TFont& /*font*/) const { return false; }

 private:
  friend class TGraphicControl;
  void Add(TGraphicControl* control);
  void Remove(TGraphicControl* control);
  void SetHovered(TGraphicControl* control);

  std::vector<TGraphicControl*> controls_;
  TGraphicControl* hovered_ = nullptr;
  TGraphicControl* captured_ = nullptr;
  TMouseButton capturedButton_ = mbLeft;
};

}  // namespace vk::ui
