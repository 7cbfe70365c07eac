/*
 * Builds the parts of a skinned window first and then hands over to TBaseForm::Create for the
 * window itself. LoadSkinButton fills a button's pictures from a resource name, and the click
 * handlers lead to the virtual MenuButtonClicked, to the system's minimise command and to Close.
 * PaintFrame draws the edge as four strips from the client size read at each paint.
 */
#include "ui/win32/fuBaseSkin.h"

namespace vk::ui::win {

void LoadSkinButton(TImageButton& b, const std::wstring& name) {
  b.PngNormal = ResourcePicture(name);
  b.PngOver = ResourcePicture(name + L"Over");
  b.PngClick = ResourcePicture(name + L"Down");
  // No separate pictures exist for these two states: down shares the click picture, and a disabled
  // button looks like a normal one.
  b.PngDown = b.PngClick;
  b.PngDisable = b.PngNormal;
  b.Invalidate();
}

Status TBaseSkin::Create(const TFormParams& params) {
  // The parts exist before the window, so that its first paint shows them.
  topImage_ = std::make_unique<TImage>(this);
  topImage_->SetBounds(0, 0, 720, 140);
  topImage_->SetPicture(ResourcePicture(L"TopImage"));
  captionLabel_ = std::make_unique<TLabel>(this);
  captionLabel_->SetBounds(24, 1, 400, 30);  // vertically centred on the menu button
  TFont f;
  f.color = clWhite;
  f.size = 10;
  captionLabel_->SetFont(f);
  captionLabel_->SetCaption(params.caption);
  struct Small {
    std::unique_ptr<TImageButton>& button;
    int x;
    const wchar_t* picture;
  };
  // Each entry refers to the member itself, so the loop fills the three members in place. The
  // buttons touch: 629, 659 and 689 are 30 apart, and the last ends at 719, one pixel short of the
  // top image's right edge.
  for (Small s : {Small{menuButton_, 629, L"BtnMenu"}, Small{minButton_, 659, L"BtnMin"},
                  Small{closeButton_, 689, L"BtnClose"}}) {
    s.button = std::make_unique<TImageButton>(this);
    s.button->SetBounds(s.x, 1, 30, 30);
    s.button->SetStretch(true);
    LoadSkinButton(*s.button, s.picture);
  }
  menuButton_->OnClick = [this](TGraphicControl&) { MenuButtonClicked(); };
  minButton_->OnClick = [this](TGraphicControl&) {
    SendMessageW(Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  };
  closeButton_->OnClick = [this](TGraphicControl&) { Close(); };
  return TBaseForm::Create(params);
}

void TBaseSkin::PaintFrame(TCanvas& canvas) {
  RECT r;
  GetClientRect(Handle(), &r);
  int w = r.right, h = r.bottom;
  canvas.FillRect({0, 0, w, 1}, kAccentColor);
  canvas.FillRect({0, h - 1, w, h}, kAccentColor);
  canvas.FillRect({0, 0, 1, h}, kAccentColor);
  canvas.FillRect({w - 1, 0, w, h}, kAccentColor);
}

}  // namespace vk::ui::win
