// TBaseForm: the window base of every form of the program. A borderless window (720 × 558 by
// default) centred on the screen and kept inside the work area, painted double-buffered from its
// windowless controls, with the system menu styles for the task bar, the skin font, the drop
// shadow, dragging from its background, Esc to close and wheel scrolling. A form can also be a
// child window (a page inside the main window), which keeps all of that but the window frame
// behaviour.
#pragma once

#include <windows.h>

#include <map>
#include <string>

#include "platform/Result.h"
#include "ui/uGraphicControl.h"
#include "ui/win32/uGdiPlus.h"

namespace vk::ui::win {

struct TFormParams {
  std::wstring className;     // the window class (the main window's is "TVKRUSBTool")
  std::string caption;
  HWND parent = nullptr;      // the owner, or for a child form its parent window
  bool child = false;
  int childId = 0;            // a child form's identifier (GetDlgCtrlID)
  int left = 0, top = 0;      // for a child form
  int width = 720, height = 558;  // client size
};

class TBaseForm : public TControlHost {
 public:
  TBaseForm() = default;
  // Destroys the window when it is still there.
  ~TBaseForm() override;

  // Makes the window (hidden). Fails with the system's text when the class or the window cannot
  // be made.
  Status Create(const TFormParams& params);
  HWND Handle() const { return hwnd_; }
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  void Show();
  void Hide();
  bool Visible() const { return hwnd_ && IsWindowVisible(hwnd_); }
  // A close request: CloseQuery decides, then the window is destroyed.
  void Close();
  // The drop shadow of the window class, when the system's drop-shadow setting is on.
  void SetDropShadow(bool on);
  bool DropShadow() const { return dropShadow_; }
  // Enables or disables a control and all its windowed descendants.
  virtual void SetEnabledDeep(HWND control, bool enabled);
  // Whether the form may be closed now; false keeps it open.
  virtual bool CloseQuery() { return true; }
  int ModalResult() const { return modalResult_; }

  // TControlHost.
  void InvalidateRect(const TRect& rect) override;
  void SetControlTimer(TGraphicControl& control, uint32_t intervalMs, bool run) override;
  void SetModalResult(int result) override { modalResult_ = result; }
  std::string FontName() const override { return SkinFontName(); }
  bool ExplorerFont(TFont& font) const override;

  // The form under the window, when the window is a form's.
  static TBaseForm* FromHandle(HWND hwnd);
  // Keys that the message loop hands to the form of the focused window first (Esc). True when
  // the form took the key.
  bool PreTranslateKey(const MSG& msg);

 protected:
  // Painting, in this order: background, the windowless controls, then the frame.
  virtual void PaintBackground(TCanvas&) {}
  virtual void PaintFrame(TCanvas&) {}
  // Messages the form handles itself; return true with `result` set to take the message.
  virtual bool HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
  // A press on the form's own background (no control took it): starts a window drag.
  virtual void BackgroundPressed();
  // The window has been destroyed (its handle is no longer valid).
  virtual void Destroyed() {}
  TFontCache& Fonts() { return fonts_; }

 private:
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT Dispatch(UINT msg, WPARAM wp, LPARAM lp);
  void Paint();
  void ScrollUnderMouse(int delta);

  HWND hwnd_ = nullptr;
  bool child_ = false;
  std::string caption_;
  bool dropShadow_ = false;
  bool tracking_ = false;
  int modalResult_ = 0;
  TFontCache fonts_;
  std::map<UINT_PTR, TGraphicControl*> timers_;
  UINT_PTR nextTimer_ = 1;
};

}  // namespace vk::ui::win
