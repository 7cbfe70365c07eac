// TNavigationBar: the strip at the top of a sub-page (718 × 36): a light background with a line
// below, a home icon, "主菜单", a separator, the page's title and the "返回主菜单" button, which
// each page connects to its own handler.
#pragma once

#include <memory>
#include <string>

#include "ui/uImageButton.h"
#include "ui/uStaticControls.h"

namespace vk::ui {

inline constexpr TColor kNavigationBackground = RGBColor(0xEE, 0xF3, 0xF9);
inline constexpr TColor kNavigationLine = RGBColor(0xDD, 0xDD, 0xDD);

struct TNavigationPictures {
  TPicture home, separator, buttonNormal, buttonOver, buttonClick;
};

class TNavigationBar : public TGraphicControl {
 public:
  // Places the bar and its parts at the top of `parent`.
  TNavigationBar(TControlHost* parent, const TNavigationPictures& pictures);

  const std::string& Title() const { return title_->Caption(); }
  void SetTitle(const std::string& title) { title_->SetCaption(title); }
  TImageButton& BackButton() { return *back_; }

  void Paint(TCanvas& canvas) override;
  bool MouseTransparent() const override { return true; }

 private:
  std::unique_ptr<TImage> home_;
  std::unique_ptr<TLabel> mainMenu_;
  std::unique_ptr<TImage> separator_;
  std::unique_ptr<TLabel> title_;
  std::unique_ptr<TImageButton> back_;
};

}  // namespace vk::ui
