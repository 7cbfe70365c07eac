// The check box and radio button: frames of their picture strips, toggling, read-only boxes and
// the one-checked-per-parent rule; and the caption shortening every control uses.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ui/uImageCheckBox.h"
#include "ui/uImageRadioButton.h"
#include "ui/uPictureStrip.h"
#include "ui/uTextEllipsis.h"

namespace vk::ui {
namespace {

TEST(PictureStrip, FrameWidthIsATwelfthOfTheStripOrTheControlHeight) {
  EXPECT_EQ(StripFrameWidth(TPicture::OfSize(120, 10), 17), 10);
  EXPECT_EQ(StripFrameWidth(TPicture::OfSize(125, 10), 17), 10);  // integer division
  // An empty picture has no width to divide, so the control's height of 17 is used as the frame
  // width.
  EXPECT_EQ(StripFrameWidth(TPicture{}, 17), 17);
  // Frames lie side by side and count from 0: frame 6 starts at 6 * 10 = 60.
  EXPECT_EQ(StripFrameRect(TPicture::OfSize(120, 10), 6), TRect::Bounds(60, 0, 10, 10));
}

TEST(PictureStrip, CheckBoxFramesByStateAndMouse) {
  // The frame is four times the state (unchecked 0, checked 1, grayed 2) plus 0 for normal, 1 for
  // hovered, 2 for pressed and 3 for disabled. A grayed disabled box is 2 * 4 + 3 = 11. Disabled
  // wins over pressed, and pressed over hovered, as the row with frame 3 shows.
  struct Case {
    TCheckBoxState state;
    bool enabled, hovered, pressed;
    int frame;
  };
  const Case cases[] = {
      {cbUnchecked, true, false, false, 0}, {cbUnchecked, true, true, false, 1},
      {cbUnchecked, true, true, true, 2},   {cbUnchecked, false, true, true, 3},
      {cbChecked, true, false, false, 4},   {cbChecked, true, true, true, 6},
      {cbChecked, false, false, false, 7},  {cbGrayed, true, true, false, 9},
      {cbGrayed, false, false, false, 11},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckBoxFrame(c.state, c.enabled, c.hovered, c.pressed), c.frame)
        << int(c.state) << c.enabled << c.hovered << c.pressed;
  }
}

TEST(PictureStrip, RadioButtonFrames) {
  // The arguments are checked, enabled and hovered. The groups of four are the same as the check
  // box's, but there is no pressed argument, so frames 2 and 6 are not asked for here.
  EXPECT_EQ(RadioButtonFrame(false, true, false), 0);
  EXPECT_EQ(RadioButtonFrame(false, true, true), 1);
  EXPECT_EQ(RadioButtonFrame(true, true, false), 4);
  EXPECT_EQ(RadioButtonFrame(true, true, true), 5);
  EXPECT_EQ(RadioButtonFrame(false, false, true), 3);
  EXPECT_EQ(RadioButtonFrame(true, false, false), 7);
}

TEST(PictureStrip, LayoutOfLeftAndRightJustifiedBoxes) {
  TStripLayout left = StripLayout({97, 17}, 13, 13, taLeftJustify);
  // The 13 px frame is centred in the height, (17 - 13) / 2 = 2, and the text starts 4 px after it
  // at 17. Right justified, the frame starts at 97 - 13 = 84 and the text ends 4 px before it at
  // 80.
  EXPECT_EQ(left.frame, TRect::Bounds(0, 2, 13, 13));
  EXPECT_EQ(left.text, (TRect{17, 0, 97, 17}));
  TStripLayout right = StripLayout({97, 17}, 13, 13, taRightJustify);
  EXPECT_EQ(right.frame, TRect::Bounds(84, 2, 13, 13));
  EXPECT_EQ(right.text, (TRect{0, 0, 80, 17}));
}

// Sends a whole click through the host, as a mouse would: the pointer arrives, then the button
// goes down and up at the same point.
void Click(TControlHost& host, TPoint p) {
  host.HandleMouseMove(p);
  host.HandleMouseDown(mbLeft, p);
  host.HandleMouseUp(mbLeft, p);
}

TEST(ImageCheckBox, ClicksToggleAndAGrayedBoxBecomesChecked) {
  // Declared before the box, so it is destroyed after the box that points to it.
  TControlHost host;
  TImageCheckBox box(&host);
  int clicks = 0;
  box.OnClick = [&](TGraphicControl&) { ++clicks; };
  EXPECT_EQ(box.BoundsRect(), TRect::Bounds(0, 0, 97, 17));
  Click(host, {5, 5});
  EXPECT_TRUE(box.Checked());
  Click(host, {5, 5});
  EXPECT_EQ(box.State(), cbUnchecked);
  // Grayed is set by code, since clicking only moves between unchecked and checked; a click on a
  // grayed box leads to checked.
  box.SetState(cbGrayed);
  Click(host, {5, 5});
  EXPECT_EQ(box.State(), cbChecked);
  EXPECT_EQ(clicks, 3);
  box.SetChecked(false);  // by code: no click event
  EXPECT_EQ(clicks, 3);
}

TEST(ImageCheckBox, PressedAndHoveredShowTheirFrames) {
  TControlHost host;
  TImageCheckBox box(&host);
  box.SetChecked(true);
  host.HandleMouseMove({5, 5});
  // A checked box starts at frame 4: hovering adds 1 and pressing adds 2.
  EXPECT_EQ(box.Frame(), 5);
  host.HandleMouseDown(mbLeft, {5, 5});
  EXPECT_EQ(box.Frame(), 6);
  host.HandleMouseLeave();
}

TEST(ImageCheckBox, ReadOnlyAndDisabledBoxesIgnoreClicks) {
  TControlHost host;
  TImageCheckBox box(&host);
  int clicks = 0;
  box.OnClick = [&](TGraphicControl&) { ++clicks; };
  box.ReadOnly = true;
  Click(host, {5, 5});
  EXPECT_FALSE(box.Checked());
  // A read-only box does not react to the pointer at all, so it never shows a hovered frame that
  // would invite a click.
  EXPECT_FALSE(box.Hovered());
  // Lifted first, so that the next click is stopped by the disabled state alone.
  box.ReadOnly = false;
  box.SetEnabled(false);
  Click(host, {5, 5});
  EXPECT_FALSE(box.Checked());
  EXPECT_EQ(clicks, 0);
  // Code can still change the state of a disabled box; only the mouse is shut out.
  box.SetState(cbGrayed);
  EXPECT_EQ(box.Frame(), 11);
}

TEST(ImageRadioButton, CheckingOneClearsTheOthersOfItsParentOnly) {
  TControlHost panel, otherPanel;
  // Declared after the panels, so the buttons are destroyed before the parents they belong to.
  std::unique_ptr<TImageRadioButton> r[3];
  for (int i = 0; i < 3; ++i) {
    r[i] = std::make_unique<TImageRadioButton>(&panel);
    // Rows start every 20 px and are 17 high, so the click at y = 45 below falls into the third
    // button, 40..57.
    r[i]->SetBounds(0, i * 20, 97, 17);
  }
  TImageRadioButton other(&otherPanel);
  other.SetChecked(true);
  r[0]->SetChecked(true);
  int clicks = 0;
  r[2]->OnClick = [&](TGraphicControl&) { ++clicks; };
  Click(panel, {5, 45});
  EXPECT_TRUE(r[2]->Checked());
  EXPECT_FALSE(r[0]->Checked());
  EXPECT_FALSE(r[1]->Checked());
  EXPECT_TRUE(other.Checked());
  EXPECT_EQ(clicks, 1);
  // Checking by code clears the siblings just as a click does.
  r[1]->SetChecked(true);
  EXPECT_FALSE(r[2]->Checked());
  r[1]->SetEnabled(false);
  EXPECT_EQ(r[1]->Frame(), 7);
}

int Chars(const std::string& s) {
  // One unit per character: a fixed-width font for the test.
  int n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a Chinese character of
  // three bytes counts once.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

TEST(TextEllipsis, EachPositionShortensItsOwnWay) {
  // The dots count towards the width: at 10, the end cut keeps 7 characters plus 3. The word cut
  // at 12 has room for 9 and goes back to the last whole word, "a very"; a single long word is cut
  // inside. The path cut keeps the file name, 9 + 3 + 8 = 20, unless the name itself is too long,
  // and then it cuts at the end. At width 2 the dots remain although they do not fit.
  struct Case {
    const char* text;
    int width;
    TEllipsisPosition position;
    const char* expected;
  };
  const Case cases[] = {
      {"short", 10, epEndEllipsis, "short"},
      {"a very long caption", 19, epEndEllipsis, "a very long caption"},
      {"a very long caption", 10, epNone, "a very long caption"},
      {"a very long caption", 10, epEndEllipsis, "a very ..."},
      {"a very long caption", 12, epWordEllipsis, "a very..."},
      {"unbreakablewords", 8, epWordEllipsis, "unbre..."},
      {"C:\\Program Files\\Velkaro\\Data\\File.7z", 20, epPathEllipsis, "C:\\Progra...\\File.7z"},
      {"C:\\x\\averyveryverylongname.wim", 10, epPathEllipsis, "C:\\x\\av..."},
      {"维卡罗装机维护工具套装", 6, epEndEllipsis, "维卡罗..."},
      {"anything", 2, epEndEllipsis, "..."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShortenText(c.text, c.width, c.position, Chars), c.expected) << c.text << " " << c.width;
  }
}

}  // namespace
}  // namespace vk::ui
