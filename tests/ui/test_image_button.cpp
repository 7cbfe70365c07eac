// The image button's rules: the picture of each state, the mouse and click sequence of both
// button types, the group release, the badge enlargement and the placement of picture and
// caption.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ui/uImageButton.h"

namespace vk::ui {
namespace {

// Each row is one call of PictureForState, so the table fixes how the three inputs combine. The
// down flag matters under hover, where a btDown button shows bpOver while up and bpDown while
// down. Under bsNormal it is ignored, and bsPressed gives bpDown for a btDown button even when the
// flag is still false.
TEST(ImageButtonPicture, EachStateShowsThePictureOfItsTable) {
  struct Case {
    TButtonState state;
    TButtonType type;
    bool down;
    TButtonPicture expected;
  };
  const Case cases[] = {
      {bsNormal, btNone, false, bpNormal},  {bsNormal, btDown, true, bpNormal},
      {bsHover, btNone, false, bpOver},     {bsHover, btDown, false, bpOver},
      {bsHover, btDown, true, bpDown},      {bsPressed, btNone, false, bpClick},
      {bsPressed, btDown, false, bpDown},   {bsDown, btNone, false, bpDown},
      {bsDown, btDown, true, bpDown},       {bsDisabled, btNone, false, bpDisable},
      {bsDisabled, btDown, true, bpDisable},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PictureForState(c.state, c.type, c.down), c.expected)
        << "state " << int(c.state) << " type " << int(c.type) << " down " << c.down;
  }
}

// A parent with buttons side by side, 100 × 40 each, driven by mouse events in its coordinates.
struct ButtonRow {
  // The host is declared before the buttons, so it is destroyed after them: every button was built
  // with a pointer to it.
  TControlHost host;
  std::vector<std::unique_ptr<TImageButton>> buttons;
  // Indices of the clicked buttons in the order of their clicks, so an empty list means that no
  // click was reported.
  std::vector<int> clicks;
  // Button i covers x from i * 100 up to the next button's left edge. Each OnClick handler
  // captures the address of this row, so a row has to stay where it was built.
  explicit ButtonRow(int count) {
    for (int i = 0; i < count; ++i) {
      auto b = std::make_unique<TImageButton>(&host);
      b->SetBounds(i * 100, 0, 100, 40);
      b->OnClick = [this, i](TGraphicControl&) { clicks.push_back(i); };
      buttons.push_back(std::move(b));
    }
  }
  // For button 2 this gives {250, 20}, which lies inside its 200..300 span.
  TPoint Centre(int i) const { return {i * 100 + 50, 20}; }
  // The move comes first so that the button is hovered before the press, as with a real mouse. No
  // leave event follows, so the cursor still counts as being over the button afterwards.
  void ClickAt(TPoint p) {
    host.HandleMouseMove(p);
    host.HandleMouseDown(mbLeft, p);
    host.HandleMouseUp(mbLeft, p);
  }
};

TEST(ImageButtonMouse, PlainButtonClickedWithTheCursorOverItEndsHovered) {
  ButtonRow row(1);
  TImageButton& b = *row.buttons[0];
  row.host.HandleMouseMove(row.Centre(0));
  EXPECT_EQ(b.State(), bsHover);
  EXPECT_TRUE(b.HoverColour());
  row.host.HandleMouseDown(mbLeft, row.Centre(0));
  EXPECT_EQ(b.State(), bsPressed);
  // The addresses are compared because no picture has been loaded here: by content the pictures
  // could not be told apart.
  EXPECT_EQ(&b.CurrentPicture(), &b.PngClick);
  row.host.HandleMouseUp(mbLeft, row.Centre(0));
  EXPECT_EQ(b.State(), bsHover);
  EXPECT_FALSE(b.Down());
  // The braces make a list with the single element 0, the index of the clicked button, and not an
  // empty list.
  EXPECT_EQ(row.clicks, std::vector<int>{0});
  row.host.HandleMouseLeave();
  EXPECT_EQ(b.State(), bsNormal);
}

TEST(ImageButtonMouse, DownButtonTogglesOnEachClickAndShowsItsDownPicture) {
  ButtonRow row(1);
  TImageButton& b = *row.buttons[0];
  b.ButtonType = btDown;
  row.ClickAt(row.Centre(0));
  EXPECT_TRUE(b.Down());
  EXPECT_EQ(&b.CurrentPicture(), &b.PngDown);  // hovered while down
  // The point lies outside the only button, so the hover ends and the state falls back to bsDown
  // rather than bsNormal.
  row.host.HandleMouseMove({500, 500});
  EXPECT_EQ(b.State(), bsDown);
  row.ClickAt(row.Centre(0));
  EXPECT_FALSE(b.Down());
  // The second click has released the button, but the cursor is still over it, hence the hover
  // picture and not the normal one.
  EXPECT_EQ(&b.CurrentPicture(), &b.PngOver);
  row.host.HandleMouseLeave();
  EXPECT_EQ(b.State(), bsNormal);
}

TEST(ImageButtonMouse, ReleasedOutsideIsNoClickAndLeavesTheButtonNormal) {
  ButtonRow row(1);
  TImageButton& b = *row.buttons[0];
  row.host.HandleMouseMove(row.Centre(0));
  row.host.HandleMouseDown(mbLeft, row.Centre(0));
  // The cursor leaves while the mouse button is still held; the release at the same outside point
  // must then neither report a click nor leave the button pressed or hovered.
  row.host.HandleMouseMove({300, 300});
  row.host.HandleMouseUp(mbLeft, {300, 300});
  EXPECT_TRUE(row.clicks.empty());
  EXPECT_EQ(b.State(), bsNormal);
}

TEST(ImageButtonMouse, WithoutAllowClickThereIsNoPressedPictureAndNoClick) {
  ButtonRow row(1);
  TImageButton& b = *row.buttons[0];
  b.AllowClick = false;
  row.host.HandleMouseMove(row.Centre(0));
  row.host.HandleMouseDown(mbLeft, row.Centre(0));
  EXPECT_NE(b.State(), bsPressed);
  row.host.HandleMouseUp(mbLeft, row.Centre(0));
  EXPECT_TRUE(row.clicks.empty());
  // A direct call takes no mouse path, so this shows that Click itself respects AllowClick.
  b.Click();
  EXPECT_TRUE(row.clicks.empty());
}

TEST(ImageButtonMouse, DisabledButtonIgnoresTheMouseAndShowsItsDisabledPicture) {
  ButtonRow row(1);
  TImageButton& b = *row.buttons[0];
  b.SetEnabled(false);
  EXPECT_EQ(b.State(), bsDisabled);
  row.ClickAt(row.Centre(0));
  EXPECT_TRUE(row.clicks.empty());
  EXPECT_EQ(&b.CurrentPicture(), &b.PngDisable);
  // The type has to change before SetDown, because a plain button drops a request to stay down.
  // The state stays bsDisabled until the button is enabled again, and only then does the
  // remembered flag show as bsDown.
  b.ButtonType = btDown;
  b.SetDown(true);  // remembered while disabled
  b.SetEnabled(true);
  EXPECT_EQ(b.State(), bsDown);
}

TEST(ImageButtonMouse, PlainButtonNeverStaysDown) {
  ButtonRow row(1);
  row.buttons[0]->SetDown(true);
  EXPECT_FALSE(row.buttons[0]->Down());
  EXPECT_EQ(row.buttons[0]->State(), bsNormal);
}

TEST(ImageButtonGroup, AClickReleasesEveryOtherImageButtonOfTheParentWhateverItsGroup) {
  ButtonRow row(3);
  // All three must be btDown before SetDown is called, otherwise the buttons would start up and
  // the release checked below would prove nothing.
  for (auto& b : row.buttons) b->ButtonType = btDown;
  row.buttons[1]->SetDown(true);
  row.buttons[2]->SetDown(true);
  row.buttons[0]->GroupIndex = 3;  // the others keep group 0
  row.ClickAt(row.Centre(0));
  EXPECT_TRUE(row.buttons[0]->Down());
  EXPECT_FALSE(row.buttons[1]->Down());
  EXPECT_FALSE(row.buttons[2]->Down());
  // Buttons of another parent are not touched.
  ButtonRow other(1);
  other.buttons[0]->ButtonType = btDown;
  other.buttons[0]->SetDown(true);
  // Button 0 is already down, so this click toggles it up. Only the button of the other host is
  // checked here.
  row.ClickAt(row.Centre(0));
  EXPECT_TRUE(other.buttons[0]->Down());
}

TEST(ImageButtonClick, ModalResultReachesTheOwningForm) {
  // Stands in for a form: it records the value that the button hands to its host when clicked,
  // without closing anything.
  struct FormHost : TControlHost {
    int result = 0;
    void SetModalResult(int r) override { result = r; }
  } host;
  TImageButton b(&host);
  b.ModalResult = mrYes;
  b.Click();
  EXPECT_EQ(host.result, mrYes);
}

TEST(ImageButtonBadge, ANumberEnlargesUpAndRightAndZeroRestoresTheBounds) {
  ButtonRow row(1);
  TImageButton& b = *row.buttons[0];
  b.SetBounds(10, 30, 80, 40);
  b.SetPngBadge(TPicture::OfSize(16, 16));
  b.SetBadgeNum(5);
  // The top goes from 30 to 22 and the height from 40 to 48, so the bottom edge stays at 70. The
  // left edge stays at 10 while the width grows by 2. TRect::Bounds takes left, top, width and
  // height, whereas TRect{...} takes the four edges.
  EXPECT_EQ(b.BoundsRect(), TRect::Bounds(10, 22, 82, 48));
  // The picture and the caption stay where they were on the parent: 8 rows lower in the control.
  EXPECT_EQ(PicturePlacement({82, 48}, {80, 40}, false, false, 0, 0, 30 - 22),
            TRect::Bounds(0, 8, 80, 40));
  // The caption is laid out in the original 80 × 40 area, not in the enlarged 82 × 48 one, so the
  // badge does not shift it on the parent.
  EXPECT_EQ(CaptionRect({82, 48}, 8, {80, 40}, true, 0, 0, false), TRect::Bounds(0, 8, 80, 40));
  b.SetBadgeNum(7);  // no second enlargement
  EXPECT_EQ(b.BoundsRect(), TRect::Bounds(10, 22, 82, 48));
  b.SetBadgeNum(0);
  EXPECT_EQ(b.BoundsRect(), TRect::Bounds(10, 30, 80, 40));
}

TEST(ImageButtonBadge, AButtonAtTheTopEdgeComesBackToIt) {
  ButtonRow row(1);
  TImageButton& b = *row.buttons[0];
  b.SetBounds(0, 0, 30, 30);
  b.SetPngBadge(TPicture::OfSize(10, 10));
  b.SetBadgeNum(2);
  // The top may become negative. If it were held at 0, taking the 8 rows off again would leave the
  // button at 8 instead of 0.
  EXPECT_EQ(b.Top(), -8);
  b.SetBadgeNum(0);
  EXPECT_EQ(b.BoundsRect(), TRect::Bounds(0, 0, 30, 30));
}

TEST(ImageButtonBadge, WithoutABadgePictureTheNumberChangesNothing) {
  ButtonRow row(1);
  row.buttons[0]->SetBadgeNum(3);
  EXPECT_EQ(row.buttons[0]->BoundsRect(), TRect::Bounds(0, 0, 100, 40));
}

// With stretch the picture's own size is ignored and the control is filled. With centring the
// offsets come off the centred position: (100 − 30) / 2 − 5 = 30 and (40 − 20) / 2 + 2 = 12.
TEST(ImageButtonLayout, PicturePlacementByStretchCentreAndOffsets) {
  EXPECT_EQ(PicturePlacement({100, 40}, {30, 20}, true, false, 0, 0, 0), TRect::Bounds(0, 0, 100, 40));
  // Halves round toward zero: (100 − 31) / 2 = 34, (40 − 21) / 2 = 9.
  EXPECT_EQ(PicturePlacement({100, 40}, {31, 21}, false, true, 0, 0, 0), TRect::Bounds(34, 9, 31, 21));
  // The image offsets are subtracted.
  EXPECT_EQ(PicturePlacement({100, 40}, {30, 20}, false, true, 5, -2, 0), TRect::Bounds(30, 12, 30, 20));
  // A picture wider than the control: negative halves also round toward zero.
  EXPECT_EQ(PicturePlacement({10, 10}, {13, 13}, false, true, 0, 0, 0), TRect::Bounds(-1, -1, 13, 13));
  // Without centring the offsets of 7 have no effect and the picture sits at the top left corner
  // in its own size.
  EXPECT_EQ(PicturePlacement({100, 40}, {30, 20}, false, false, 7, 7, 0), TRect::Bounds(0, 0, 30, 20));
}

TEST(ImageButtonLayout, CaptionOffsetsMoveTheLeftAndTopEdgesOnly) {
  TRect r = CaptionRect({144, 45}, 0, {}, false, 60, 10, false);
  EXPECT_EQ(r, (TRect{60, 10, 144, 45}));
  // A vertically centred caption thus moves by half the offset: the centre of 10..45 is 5 lower
  // than the centre of 0..45.
  EXPECT_EQ((r.top + r.bottom) - (0 + 45), 10);
  // The last argument moves the whole rectangle one right and one down, so its size stays 144 ×
  // 45, unlike the offsets, which shrink it.
  EXPECT_EQ(CaptionRect({144, 45}, 0, {}, false, 0, 0, true), (TRect{1, 1, 145, 46}));
}

TEST(ImageButtonAutoSize, TakesTheSizeOfItsNormalPicture) {
  TControlHost host;
  TImageButton b(&host);
  b.SetBounds(5, 5, 10, 10);
  b.SetAutoSize(true);
  // Auto size without a picture must keep the given size and not collapse to zero. The picture set
  // next triggers the resize, which leaves the top left corner at 5, 5.
  EXPECT_EQ(b.Width(), 10);  // no picture yet
  b.SetPngNormal(TPicture::OfSize(30, 31));
  EXPECT_EQ(b.BoundsRect(), TRect::Bounds(5, 5, 30, 31));
}

// Setting either property clears the other, so the last one set wins. The button is built without
// a host, which these setters have to tolerate.
TEST(ImageButtonStretch, StretchAndCentreExcludeEachOther) {
  TImageButton b(nullptr);
  b.SetStretch(true);
  b.SetCenter(true);
  EXPECT_FALSE(b.Stretch());
  b.SetStretch(true);
  EXPECT_FALSE(b.Center());
}

TEST(ControlHost, AClickHandlerMayDestroyItsButton) {
  TControlHost host;
  auto b = std::make_unique<TImageButton>(&host);
  b->SetBounds(0, 0, 10, 10);
  // The button is destroyed while HandleMouseUp is still running. After the handler returns,
  // neither the host nor the click code may touch the button again, yet the event must still be
  // reported as handled.
  b->OnClick = [&](TGraphicControl&) { b.reset(); };
  host.HandleMouseMove({5, 5});
  host.HandleMouseDown(mbLeft, {5, 5});
  EXPECT_TRUE(host.HandleMouseUp(mbLeft, {5, 5}));
  EXPECT_EQ(b, nullptr);
  // Destroying the button also takes it out of the host's list, so no dangling pointer stays
  // behind for later mouse events.
  EXPECT_TRUE(host.Controls().empty());
}

}  // namespace
}  // namespace vk::ui

namespace vk::ui {
namespace {

TEST(ExplorerFont, TakesTheStyleFontKeepingTheColourAndStaysWithoutAStyle) {
  // Whether a visual style is active is a fact of the machine; this host answers for one.
  struct StyledHost : TControlHost {
    // Returning true tells the button that the font was filled in. The colour set here differs
    // from the button's own, so the test can see that it is not taken over.
    bool ExplorerFont(TFont& font) const override {
      font.name = "Segoe UI";
      font.size = 9;
      font.color = RGBColor(1, 2, 3);
      return true;
    }
  } styled;
  TImageButton b(&styled);
  TFont own;
  own.name = "Tahoma";
  own.size = 12;
  own.color = clWhite;
  b.SetFont(own);
  b.SetUseExplorerFont(true);
  EXPECT_TRUE(b.UseExplorerFont());
  EXPECT_EQ(b.Font().name, "Segoe UI");
  EXPECT_EQ(b.Font().size, 9);
  EXPECT_EQ(b.Font().color, clWhite);
  // The unmodified host supplies no style font, so the button keeps its own name and size although
  // the option is on.
  TControlHost plain;
  TImageButton c(&plain);
  c.SetFont(own);
  c.SetUseExplorerFont(true);
  EXPECT_EQ(c.Font().name, "Tahoma");
  EXPECT_EQ(c.Font().size, 12);
}

}  // namespace
}  // namespace vk::ui
