/*
 * Maps a control's state to a frame number, that number to a source rectangle in the strip, and
 * the control's size to the places of frame and text. The functions hold no state.
 */
#include "ui/uPictureStrip.h"

namespace vk::ui {

int StripFrameWidth(const TPicture& strip, int controlHeight) {
  // Pixels left over by the division lie at the strip's right end and belong to no frame.
  return strip.Empty() ? controlHeight : strip.width / kStripFrames;
}

int StripFrameIndex(int group, TStripLook look) { return group * 4 + look; }

TRect StripFrameRect(const TPicture& strip, int index) {
  int w = strip.width / kStripFrames;
  return TRect::Bounds(index * w, 0, w, strip.height);
}

int CheckBoxFrame(TCheckBoxState state, bool enabled, bool hovered, bool pressed) {
  // The state's numeric value serves as the group number, so its enum order must match the
  // strip's. Disabled wins over the mouse, and a press shows only while hovered.
  if (!enabled) return StripFrameIndex(state, slDisabled);
  if (hovered) return StripFrameIndex(state, pressed ? slPressed : slHover);
  return StripFrameIndex(state, slNormal);
}

int RadioButtonFrame(bool checked, bool enabled, bool hovered) {
  int group = checked ? 1 : 0;
  if (!enabled) return StripFrameIndex(group, slDisabled);
  return StripFrameIndex(group, hovered ? slHover : slNormal);
}

TStripLayout StripLayout(TSize size, int frameWidth, int stripHeight, TAlignment alignment) {
  // A 17 high strip in a control 25 high starts at 4. In a 97 wide control with 17 wide frames,
  // the text spans 21 to 97, or 0 to 76 when right-aligned.
  int top = (size.height - stripHeight) / 2;
  if (alignment == taRightJustify) {
    return {TRect::Bounds(size.width - frameWidth, top, frameWidth, stripHeight),
            TRect{0, 0, size.width - frameWidth - 4, size.height}};
  }
  return {TRect::Bounds(0, top, frameWidth, stripHeight),
          TRect{frameWidth + 4, 0, size.width, size.height}};
}

}  // namespace vk::ui
