/*
 * Sets up a page as a fixed-size child window, paints its background and gives it a navigation bar
 * on request. Create must run before the page is painted, since it loads the picture that
 * PaintBackground draws.
 */
#include "ui/win32/fuContainerForm.h"

namespace vk::ui::win {

TNavigationPictures NavigationPictures() {
  TNavigationPictures p;
  p.home = ResourcePicture(L"NavHome");
  p.separator = ResourcePicture(L"NavSeparator");
  p.buttonNormal = ResourcePicture(L"NavButton");
  p.buttonOver = ResourcePicture(L"NavButtonOver");
  p.buttonClick = ResourcePicture(L"NavButtonDown");
  return p;
}

Status TContainerForm::Create(HWND parent, int left, int top, const std::string& caption, int id) {
  background_ = ResourcePicture(L"Background");
  TFormParams p;
  p.className = L"TContainerForm";
  p.caption = caption;
  p.parent = parent;
  p.child = true;
  p.left = left;
  p.top = top;
  // PaintBackground repeats this size, so the two must change together.
  p.width = 718;
  p.height = 386;
  p.childId = id;
  return TBaseForm::Create(p);
}

TNavigationBar& TContainerForm::AddNavigationBar(const std::string& title) {
  // A second call destroys the earlier bar, and references handed out for it become invalid.
  navigation_ = std::make_unique<TNavigationBar>(this, NavigationPictures());
  navigation_->SetTitle(title);
  return *navigation_;
}

void TContainerForm::PaintBackground(TCanvas& canvas) {
  canvas.DrawPicture(background_, {0, 0, 718, 386});
}

}  // namespace vk::ui::win
