/*
 * Draws the label and the image, and fits their bounds to their content: the label while painting,
 * because it measures with the canvas passed in, the image as soon as a picture is set.
 */
#include "ui/uStaticControls.h"

#include "ui/uTextEllipsis.h"

namespace vk::ui {

void TLabel::Paint(TCanvas& canvas) {
  TSize e = canvas.TextExtent(Caption(), Font());
  measured_ = e.width;
  if (AutoWidth && e.width != Width()) {
    // The label grows to the right (left aligned) or to the left (right aligned).
    TRect b = BoundsRect();
    if (Alignment == taRightJustify) b.left = b.right - e.width;
    else b.right = b.left + e.width;
    // Comes before ClientRect is read below, so the text is drawn in the new width.
    SetBoundsRect(b);
  }
  std::string text = Caption();
  if (!AutoWidth && EllipsisPosition != epNone) {
    text = ShortenText(text, Width(), EllipsisPosition,
                       [&](const std::string& s) { return canvas.TextExtent(s, Font()).width; });
  }
  canvas.DrawText(text, ClientRect(), Font(), {Alignment, true, true});
}

void TImage::SetPicture(const TPicture& picture) {
  picture_ = picture;
  // Stretch has to be set before the picture; turned on later, it finds the control already
  // resized. An empty picture leaves the bounds alone.
  if (!Stretch && !picture.Empty()) SetBoundsRect(TRect::Bounds(Left(), Top(), picture.width, picture.height));
  Invalidate();
}

void TImage::Paint(TCanvas& canvas) {
  if (picture_.Empty()) return;
  canvas.DrawPicture(picture_, Stretch ? ClientRect() : TRect::Bounds(0, 0, picture_.width, picture_.height));
}

}  // namespace vk::ui
