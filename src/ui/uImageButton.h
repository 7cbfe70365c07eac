// TImageButton: a windowless button drawn from a picture per state, with a caption, an optional
// badge number at its top right, and two kinds of behaviour: a plain button, or one that stays
// down after a click until it is released (the main window's page buttons). Buttons of one
// parent with a group index release each other.
#pragma once

#include <cstdint>

#include "ui/uGraphicControl.h"

namespace vk::ui {

// The visual states; the picture shown for each depends on the button type (PictureForState).
enum TButtonState : uint8_t { bsNormal = 0, bsHover = 1, bsPressed = 2, bsDown = 3, bsDisabled = 4 };
enum TButtonPicture : uint8_t { bpNormal, bpOver, bpClick, bpDown, bpDisable };

TButtonPicture PictureForState(TButtonState state, TButtonType type, bool down);

// The badge enlargement: how the button's bounds grow while a badge shows (8 up, 8 taller, 2
// wider), so that the badge may stick out over the top right corner.
TRect BadgeEnlargedBounds(const TRect& bounds);

// Where the state picture goes in a control of `client` size: stretched, centred less the image
// offsets (halves rounded toward zero) or at the origin; `topShift` rows are skipped at the top
// while the badge enlargement is in force.
TRect PicturePlacement(TSize client, TSize picture, bool stretch, bool centre, int imageXOffset,
                       int imageYOffset, int topShift);

// The caption's rectangle: the client (or, enlarged, the former bounds below the shift) with the
// caption offsets added to its left and top edges, moved by (1, 1) while pressed with
// OffsetClick.
TRect CaptionRect(TSize client, int topShift, TSize formerSize, bool enlarged, int captionXOffset,
                  int captionYOffset, bool pressedOffset);

class TImageButton : public TGraphicControl {
 public:
  explicit TImageButton(TControlHost* parent);

  // Pictures by state, and the badge.
  TPicture PngNormal, PngOver, PngClick, PngDown, PngDisable, PngBadge;
  void SetPngNormal(const TPicture& picture);
  void SetPngBadge(const TPicture& picture);
  uint8_t BadgeNum() const { return badgeNum_; }
  void SetBadgeNum(uint8_t number);
  TFont BadgeFont;

  TAlignment Alignment = taCenter;
  TEllipsisPosition EllipsisPosition = epNone;
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool on);
  bool Stretch() const { return stretch_; }
  void SetStretch(bool on);   // clears Center
  bool Center() const { return center_; }
  void SetCenter(bool on);    // clears Stretch
  TColor BackgroundColor = clNone;
  TButtonType ButtonType = btNone;
  bool Down() const { return down_; }
  void SetDown(bool down);
  int GroupIndex = 0;
  int ModalResult = mrNone;
  bool OffsetClick = false;
  int CaptionXOffset = 0, CaptionYOffset = 0;
  int ImageXOffset = 0, ImageYOffset = 0;
  TColor OverFontColor = clNone;
  TColor DisabledFontColor = clGray;
  bool AllowClick = true;

  TButtonState State() const { return state_; }
  bool HoverColour() const { return hoverColour_; }
  bool Enlarged() const { return oldHeight_ != 0; }
  // The picture the current state shows (may be empty).
  const TPicture& CurrentPicture() const;

  void Paint(TCanvas& canvas) override;
  void MouseEnter() override;
  void MouseLeave() override;
  void MouseDown(TMouseButton button, TPoint point) override;
  void MouseUp(TMouseButton button, TPoint point, bool cursorInside) override;
  void Click() override;

 protected:
  void EnabledChanged() override;

 private:
  void EnterRule();
  void LeaveRule();
  void ApplyBadgeBounds(bool show);
  void SizeToPicture(const TPicture& picture);

  TButtonState state_ = bsNormal;
  bool hoverColour_ = false;
  bool down_ = false;
  bool autoSize_ = false;
  bool stretch_ = false;
  bool center_ = false;
  uint8_t badgeNum_ = 0;
  // Bounds before the badge enlargement; 0 = not enlarged.
  int oldTop_ = 0, oldWidth_ = 0, oldHeight_ = 0;
};

}  // namespace vk::ui
