// TBaseSkin: the skinned top-level form. The top image (720 × 140), the menu, minimise and close
// buttons at the top right (30 × 30 each), the caption label in white, and a 1-pixel frame in the
// accent colour along the window's edge.
#pragma once

#include <memory>

#include "ui/uImageButton.h"
#include "ui/uStaticControls.h"
#include "ui/win32/fuBaseForm.h"

namespace vk::ui::win {

class TBaseSkin : public TBaseForm {
 public:
  TBaseSkin() = default;
  // Makes the window and the skin's parts.
  Status Create(const TFormParams& params);

  TImage& TopImage() { return *topImage_; }
  TImageButton& MenuButton() { return *menuButton_; }
  TImageButton& MinimiseButton() { return *minButton_; }
  TImageButton& CloseButton() { return *closeButton_; }
  TLabel& CaptionLabel() { return *captionLabel_; }

 protected:
  void PaintFrame(TCanvas& canvas) override;
  // The menu button's click; the main window opens its menu there.
  virtual void MenuButtonClicked() {}

 private:
  std::unique_ptr<TImage> topImage_;
  std::unique_ptr<TImageButton> menuButton_, minButton_, closeButton_;
  std::unique_ptr<TLabel> captionLabel_;
};

// A skin button from the resources: the pictures "<name>", "<name>Over" and "<name>Down".
void LoadSkinButton(TImageButton& button, const std::wstring& name);

}  // namespace vk::ui::win
