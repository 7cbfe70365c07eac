/*
 * Builds the bar and its five parts as siblings under one parent, so the parts' coordinates are
 * the parent's and match the bar only while it stays at 0, 0. The bar owns the parts and paints
 * only the background and the line; the parts paint themselves.
 */
#include "ui/uNavigationBar.h"

#include "ui/uUiTexts.h"

namespace vk::ui {

TNavigationBar::TNavigationBar(TControlHost* parent, const TNavigationPictures& pictures)
    : TGraphicControl(parent) {
  SetBounds(0, 0, 718, 36);
  // The parts are created after the bar, so they paint over its background.
  home_ = std::make_unique<TImage>(parent);
  home_->SetBounds(20, 12, 14, 13);
  // A non-empty picture replaces the size set above with its own; only the left and top edges
  // remain.
  home_->SetPicture(pictures.home);
  mainMenu_ = std::make_unique<TLabel>(parent);
  mainMenu_->SetBounds(40, 0, 40, 36);
  mainMenu_->SetCaption(texts::kMainMenu);
  separator_ = std::make_unique<TImage>(parent);
  separator_->SetBounds(86, 13, 6, 10);
  separator_->SetPicture(pictures.separator);
  title_ = std::make_unique<TLabel>(parent);
  title_->SetBounds(98, 0, 200, 36);
  back_ = std::make_unique<TImageButton>(parent);
  back_->SetBounds(601, 6, 111, 25);
  back_->SetStretch(true);
  back_->PngNormal = pictures.buttonNormal;
  back_->PngOver = pictures.buttonOver;
  back_->PngClick = pictures.buttonClick;
  back_->PngDown = pictures.buttonClick;
  back_->PngDisable = pictures.buttonNormal;
  TFont f;
  f.size = 10;
  back_->SetFont(f);
  back_->SetCaption(texts::kBackToMainMenu);
}

void TNavigationBar::Paint(TCanvas& canvas) {
  canvas.FillRect(ClientRect(), kNavigationBackground);
  // Drawn after the background, which would otherwise cover it; at a height of 36 it fills row 35.
  canvas.FillRect({0, Height() - 1, Width(), Height()}, kNavigationLine);
}

}  // namespace vk::ui
