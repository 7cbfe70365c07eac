// Picture strips of the check box and the radio button: 12 frames of equal width side by side,
// four looks (normal, hover, pressed, disabled) for each of three groups (unchecked, checked,
// grayed; the radio button uses the first two).
#pragma once

#include "ui/uControlTypes.h"

namespace vk::ui {

inline constexpr int kStripFrames = 12;
enum TStripLook : int { slNormal = 0, slHover = 1, slPressed = 2, slDisabled = 3 };

// Strip width / 12 (integer division); the control's height when there is no strip.
int StripFrameWidth(const TPicture& strip, int controlHeight);
// group × 4 + look.
int StripFrameIndex(int group, TStripLook look);
// The source rectangle of frame `index` in the strip.
TRect StripFrameRect(const TPicture& strip, int index);

// The check box's frame by its state and mouse state.
int CheckBoxFrame(TCheckBoxState state, bool enabled, bool hovered, bool pressed);
// The radio button's frame.
int RadioButtonFrame(bool checked, bool enabled, bool hovered);

// Where a strip frame and the text go in a check box or radio button of `size`.
struct TStripLayout {
  TRect frame;
  TRect text;
};
TStripLayout StripLayout(TSize size, int frameWidth, int stripHeight, TAlignment alignment);

}  // namespace vk::ui
