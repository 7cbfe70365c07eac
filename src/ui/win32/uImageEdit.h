// TImageEdit: the skinned single-line edit. A child window that draws its background picture
// and holds one borderless inner edit, which is see-through (its background is the container's
// picture), keeps its text vertically centred, reports Enter and Esc, and can refuse its context
// menu.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "ui/win32/fuBaseForm.h"

namespace vk::ui::win {

class TImageEdit : public TBaseForm {
 public:
  TImageEdit() = default;
  ~TImageEdit() override;

  // Makes the container (121 × 25 unless given) and its inner edit inside `parent`.
  Status Create(HWND parent, int left, int top, int width = 121, int height = 25);
  HWND Edit() const { return edit_; }

  void SetBackground(const TPicture& picture);
  bool Stretch = false;
  void SetEditFontColor(TColor color);
  std::string Text() const;
  void SetText(const std::string& text);
  int SelStart() const;
  void SetSelStart(int position);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool on);
  void SetTextXOffset(int offset);
  void SetUseExplorerFont(bool on);
  bool DisableRightClick = false;
  // The inner edit's margins; with AlignMarginsRect they keep it inside the container.
  void SetMargins(const TRect& margins, bool alignMarginsRect);
  // Focuses the inner edit.
  void SetFocus();

  std::function<void(TImageEdit& sender)> OnChange;
  std::function<void(TImageEdit& sender)> OnEnterPress;
  std::function<void(TImageEdit& sender)> OnEscPress;
  // The key may be changed by the handler (0 drops it).
  std::function<void(TImageEdit& sender, wchar_t& key)> OnKeyPress;
  std::function<void(TImageEdit& sender)> OnGetFocus;
  std::function<void(TImageEdit& sender)> OnKillFocus;
  // A click in the inner edit; the sender is the container's parent window.
  std::function<void(HWND parentOfContainer)> OnClickGetFocus;

 protected:
  void PaintBackground(TCanvas& canvas) override;
  bool HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void BackgroundPressed() override { SetFocus(); }

 private:
  static LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR self);
  LRESULT EditMessage(UINT msg, WPARAM wp, LPARAM lp);
  void PlaceEdit();
  void SetTextRect();
  void ApplyFont();

  HWND edit_ = nullptr;
  TPicture background_;
  TColor fontColor_ = clWindowText;
  bool readOnly_ = false;
  int textXOffset_ = 0;
  bool explorerFont_ = false;
  HFONT ownFont_ = nullptr;
  TRect margins_;
  bool alignMargins_ = false;
};

}  // namespace vk::ui::win
