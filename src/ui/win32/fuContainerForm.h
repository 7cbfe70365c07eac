// TContainerForm: a page of the main window. A child form of 718 × 386 without frame, its
// background drawn from the picture resource "Background"; a sub-page puts a navigation bar at
// its top.
#pragma once

#include <memory>
#include <string>

#include "ui/uNavigationBar.h"
#include "ui/win32/fuBaseForm.h"

namespace vk::ui::win {

class TContainerForm : public TBaseForm {
 public:
  TContainerForm() = default;
  // Makes the page inside `parent` at (left, top), hidden. Its title is `caption`; `id` is its
  // child-window identifier among the container's pages.
  Status Create(HWND parent, int left, int top, const std::string& caption, int id);
  // Puts the navigation bar with `title` at the top of the page.
  TNavigationBar& AddNavigationBar(const std::string& title);
  TNavigationBar* NavigationBar() { return navigation_.get(); }

 protected:
  void PaintBackground(TCanvas& canvas) override;
  // A page does not drag the main window from its background.
  void BackgroundPressed() override {}

 private:
  TPicture background_;
  std::unique_ptr<TNavigationBar> navigation_;
};

// The navigation bar's pictures from the resources.
TNavigationPictures NavigationPictures();

}  // namespace vk::ui::win
