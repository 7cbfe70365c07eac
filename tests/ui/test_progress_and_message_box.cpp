// The two progress bars' arithmetic (bar pieces, captions, percentages, clamping, the marquee)
// and the extended message box's layout and count-down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/uCircleProgressBar.h"
#include "ui/uImageProgressbar.h"
#include "ui/uMessageBoxLayout.h"

namespace vk::ui {
namespace {

TEST(ImageProgressbar, PiecesOfAHalfFilledBar) {
  // The fill is 460 * 50 / 100 = 230 px wide: a 4 px left cap, a 4 px right cap ending at 230, and
  // the centre stretched over 4..226 between them. TRect::Bounds takes a width and height, while
  // the braced TRect takes right and bottom edges.
  TBarPieces p = BarPieces(50, 100, 460, 12, 4, 4);
  ASSERT_TRUE(p.any);
  EXPECT_EQ(p.left, TRect::Bounds(0, 0, 4, 12));
  ASSERT_TRUE(p.hasCentre);
  EXPECT_EQ(p.centre, (TRect{4, 0, 226, 12}));
  ASSERT_TRUE(p.hasRight);
  EXPECT_EQ(p.right, (TRect{226, 0, 230, 12}));
  EXPECT_EQ(ProgressCaption(50, 100), "50.0 %");
}

TEST(ImageProgressbar, NarrowFillsLeaveOutTheMiddleAndThenTheRightCap) {
  TBarPieces p = BarPieces(2, 100, 460, 12, 4, 4);  // 9 px: 4 + 4 < 9
  EXPECT_TRUE(p.hasCentre);
  // 460 * 1 / 100 = 4.6 rounds to 5. The right cap is placed back from the fill's end, so its 1..5
  // overlaps the left cap's 0..4 instead of being narrowed.
  p = BarPieces(1, 100, 460, 12, 4, 4);  // 5 px: no middle, the right cap at 1..5
  EXPECT_FALSE(p.hasCentre);
  ASSERT_TRUE(p.hasRight);
  EXPECT_EQ(p.right, (TRect{1, 0, 5, 12}));
  p = BarPieces(1, 1000, 460, 12, 4, 4);  // 0 px after rounding: the left cap only
  // Whether there is a bar at all depends on the position and the maximum, not on the rounded
  // width: 0.46 px still shows the left cap.
  EXPECT_TRUE(p.any);
  EXPECT_FALSE(p.hasRight);
}

TEST(ImageProgressbar, NoBarForAnEmptyOrInvalidRange) {
  EXPECT_FALSE(BarPieces(0, 100, 460, 12, 4, 4).any);
  EXPECT_FALSE(BarPieces(-5, 100, 460, 12, 4, 4).any);
  EXPECT_FALSE(BarPieces(50, 0, 460, 12, 4, 4).any);
  EXPECT_EQ(ProgressCaption(3, 8), "37.5 %");
  // A zero maximum gives a plain zero caption, so the division is never reached with it.
  EXPECT_EQ(ProgressCaption(3, 0), "0.0 %");
}

TEST(ImageProgressbar, PositionIsStoredUnclampedAndAnimationNeedsAGif) {
  TControlHost host;
  TImageProgressbar bar(&host);
  bar.SetPosition(250);
  EXPECT_EQ(bar.Position(), 250);
  bar.SetPicMain(TPicture::OfSize(460, 12));
  // The main picture gives the control its width, here 460.
  EXPECT_EQ(bar.Width(), 460);
  // A picture whose gif flag is not set is refused, and the return value is the only sign of it.
  EXPECT_FALSE(bar.SetPicAnimate(TPicture::OfSize(10, 10)));
  bar.SetAnimate(true);
  EXPECT_TRUE(bar.Animate());  // a flag only
  // With no animated picture accepted there are no frames to step through, so the frame stays at 0
  // although the flag is on.
  bar.AdvanceFrame();
  EXPECT_EQ(bar.AnimationFrame(), 0);
  TPicture gif = TPicture::OfSize(10, 10);
  gif.gif = true;
  gif.frameCount = 3;
  EXPECT_TRUE(bar.SetPicAnimate(gif));
  bar.SetAnimate(true);
  // With frameCount 3 the frame runs 1, 2 and back to 0.
  bar.AdvanceFrame();
  bar.AdvanceFrame();
  bar.AdvanceFrame();
  EXPECT_EQ(bar.AnimationFrame(), 0);  // wrapped after three frames
}

TEST(CircleProgressBar, PercentageOutsideOneToMaxIsZero) {
  EXPECT_EQ(CirclePercentage(0, 0, 100), 0);
  EXPECT_EQ(CirclePercentage(101, 0, 100), 0);
  EXPECT_EQ(CirclePercentage(100, 0, 100), 100);
  // Rounding is to the nearest whole: 33.3 gives 33 and 66.7 gives 67.
  EXPECT_EQ(CirclePercentage(1, 0, 3), 33);
  EXPECT_EQ(CirclePercentage(2, 0, 3), 67);
  // Position, minimum and maximum are all 5. The range's length would be a zero divisor, so the
  // answer is 0 although the position equals the maximum.
  EXPECT_EQ(CirclePercentage(5, 5, 5), 0);  // an empty range
}

// Stands in for the parent window and counts what a bar asks of it, so timers and repaints can be
// checked without a real window.
struct TimerHost : TControlHost {
  int timers = 0;
  int invalidated = 0;
  // Keeps a balance, not a total: a start adds one and a stop takes one away, so 0 at the end
  // means that starts and stops matched.
  void SetControlTimer(TGraphicControl&, uint32_t, bool run) override { timers += run ? 1 : -1; }
  void InvalidateRect(const TRect&) override { ++invalidated; }
};

TEST(CircleProgressBar, PositionIsClampedToMaxAndReportsItsChange) {
  TimerHost host;
  TCircleProgressBar bar(&host, true);
  EXPECT_EQ(bar.Position(), 25);
  EXPECT_EQ(bar.BoundsRect(), TRect::Bounds(0, 0, 100, 100));
  int changes = 0;
  // Attached after construction, so the starting position of 25 is not counted as a change.
  bar.OnChange = [&](TCircleProgressBar&) { ++changes; };
  // 150 is cut to the maximum of 100 before it is stored, and the handler still runs just once.
  bar.SetPosition(150);
  EXPECT_EQ(bar.Position(), 100);
  EXPECT_EQ(bar.Percentage(), 100);
  EXPECT_EQ(changes, 1);
  // The change is only marked for the next paint.
  EXPECT_GE(host.invalidated, 1);
  bar.SetPosition(0);
  EXPECT_EQ(bar.Percentage(), 0);
  // The position is 0 at this point, so the 40 that follows would show at once if a disabled bar
  // took it.
  bar.SetEnabled(false);
  bar.SetPosition(40);  // ignored while disabled
  EXPECT_EQ(bar.Position(), 0);
}

TEST(CircleProgressBar, MinAndRadiusFallBack) {
  // There is no host here, so the setters must manage without one to ask for a repaint.
  TCircleProgressBar bar(nullptr, false);
  bar.SetMin(-1);
  EXPECT_EQ(bar.Min(), 0);
  // 101 lies above the maximum of 100. A minimum out of range falls back to 0 and is not moved to
  // the nearest limit.
  bar.SetMin(101);
  EXPECT_EQ(bar.Min(), 0);
  bar.SetMin(10);
  EXPECT_EQ(bar.Min(), 10);
  // A radius share that is too large goes back to 0.9, not to 1.0; 0.5 is taken as it is.
  bar.SetBGRadiusPer(1.5);
  EXPECT_DOUBLE_EQ(bar.BGRadiusPer(), 0.9);
  bar.SetBGRadiusPer(0.5);
  EXPECT_DOUBLE_EQ(bar.BGRadiusPer(), 0.5);
  bar.SetMax(50);  // Position (25) is not clamped by a new Max
  EXPECT_EQ(bar.Position(), 25);
}

TEST(CircleProgressBar, MarqueeRunsItsTimerOnlyWhileEnabledAndPassesMax) {
  TimerHost host;
  {
    // The inner block destroys the bar while its host still exists, so the host can count the stop
    // that the destructor asks for.
    TCircleProgressBar bar(&host, true);
    bar.SetStyle(pbstMarquee);
    EXPECT_TRUE(bar.MarqueeRunning());
    EXPECT_EQ(host.timers, 1);
    bar.SetEnabled(false);
    EXPECT_FALSE(bar.MarqueeRunning());
    // Enabled again first, because a disabled bar ignores SetPosition.
    bar.SetEnabled(true);
    bar.SetPosition(95);
    // A tick adds 10, so 95 becomes 105. SetPosition would have cut that to 100.
    bar.MarqueeTick();
    EXPECT_EQ(bar.Position(), 105);  // written directly, past Max
    bar.MarqueeTick();
    // The position was already past the maximum, so this tick starts over at 1 and not at 0.
    EXPECT_EQ(bar.Position(), 1);
  }
  EXPECT_EQ(host.timers, 0);  // stopped when the control went
}

TEST(CircleProgressBar, GeometryOfPieAndCircle) {
  TCircleGeometry pie = CircleGeometry({100, 80}, 0.9, true, cctPie, 3, 3);
  EXPECT_EQ(pie.centre, (TPoint{50, 40}));
  // The shorter side decides: 80 / 2 * 0.9 = 36. The pie's progress radius then loses both 3s, 36
  // - 3 - 3 = 30, while the circle's keeps the full 36.
  EXPECT_EQ(pie.baseRadius, 36);
  EXPECT_EQ(pie.progressRadius, 30);
  TCircleGeometry circle = CircleGeometry({100, 80}, 0.9, true, cctCircle, 3, 3);
  EXPECT_EQ(circle.progressRadius, 36);
}

// Ten pixels a byte, so the expected widths below can be worked out by hand.
int Width(const std::string& s) { return static_cast<int>(s.size()) * 10; }

TEST(MessageBoxLayout, RowsColumnsAndExtraHeightOfThreeCheckBoxes) {
  std::vector<std::string> texts = {"A\r\n", "B", "CCC"};
  // The line break after A makes two rows: 36 for the first and 24 for the second.
  EXPECT_EQ(CheckExtraHeight(texts), 36 + 24);
  TCheckLayout l = LayoutCheckBoxes(texts, 60, 100, 17, Width);
  ASSERT_EQ(l.boxes.size(), 3u);
  // 17 for the box and 10 for the letter. The line break is taken off before measuring, or the
  // width would be 47.
  EXPECT_EQ(l.boxes[0].bounds, TRect::Bounds(60, 100, 27, 17));
  EXPECT_TRUE(l.boxes[0].endsRow);
  EXPECT_EQ(l.boxes[1].bounds, TRect::Bounds(60, 129, 27, 17));
  // C in the second column: the label's left + the wider of B and C + 12.
  EXPECT_EQ(l.boxes[2].bounds, TRect::Bounds(60 + 47 + 12, 129, 47, 17));
  EXPECT_EQ(l.widestRow, (60 + 47 + 12 + 47) - 60);
  // The dialog grows only when it must: 2 * 60 + 106 = 226 is more than 150 but less than 400.
  EXPECT_EQ(DialogWidthWithChecks(150, 60, l.widestRow), 2 * 60 + 106);
  EXPECT_EQ(DialogWidthWithChecks(400, 60, l.widestRow), 400);
}

TEST(MessageBoxLayout, BlankTextsKeepTheirSlotAndHintsSplitAtTheBar) {
  std::vector<std::string> texts = {"  ", "不再显示(&S)|下次不再提示", "X\r\n"};
  EXPECT_EQ(CheckExtraHeight(texts), 36);  // the last text's line break adds nothing
  TCheckLayout l = LayoutCheckBoxes(texts, 10, 0, 17, Width);
  // The blank text stays in the list as a box that is not present, so later boxes keep their
  // index. It takes no room in the row either: the next box still starts at 10.
  EXPECT_FALSE(l.boxes[0].present);
  EXPECT_EQ(l.boxes[1].caption, "不再显示(&S)");
  EXPECT_EQ(l.boxes[1].hint, "下次不再提示");
  EXPECT_EQ(l.boxes[1].bounds.left, 10);
  EXPECT_EQ(CheckExtraHeight({}), 0);
  EXPECT_EQ(CheckExtraHeight({"", " "}), 0);
}

TEST(MessageBoxLayout, ButtonsAreCentred) {
  // Two buttons of 75 with a gap of 12 take 162, so the first starts at (300 - 162) / 2 = 69 and
  // the second 87 further on. A single button starts at 225 / 2, cut to 112.
  EXPECT_EQ(CentredButtonLefts(300, 2, 75), (std::vector<int>{69, 156}));
  EXPECT_EQ(CentredButtonLefts(300, 1, 75), (std::vector<int>{112}));
}

TEST(MessageBoxCountdown, CountsDownAndEndsAfterItsSeconds) {
  TCountdown c("确定", kDefaultCountdownSeconds);
  EXPECT_EQ(c.Caption(), "确定(5)");
  // The first four ticks return false, each with its new caption already in place; the fifth
  // returns true and ends the count.
  for (int i = 4; i >= 1; --i) {
    EXPECT_FALSE(c.Tick());
    EXPECT_EQ(c.Caption(), "确定(" + std::to_string(i) + ")");
  }
  EXPECT_TRUE(c.Tick());
  EXPECT_TRUE(c.Ended());
  EXPECT_EQ(c.Elapsed(), 5);
}

}  // namespace
}  // namespace vk::ui
