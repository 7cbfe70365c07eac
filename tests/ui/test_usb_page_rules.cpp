// The USB page's and the progress page's rules: the list items and menu hot keys, the device
// box's placeholder, the order of the stick check, the boxes of a new build and of a restore and
// what their answers decide, the exFAT fall-back, the remembered read-back choice, the end
// display by kind, and the speed line of a running step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "ui/uCanvas.h"
#include "ui/uGraphicControl.h"
#include "ui/uStaticControls.h"
#include "ui/uProgressDisplay.h"
#include "ui/uUSBDeviceRules.h"
#include "ui/uUiTexts.h"

namespace vk::ui {
namespace {

TEST(USBPageLists, ItemsAndInitialChoicesFollowTheBoxesOrder) {
  EXPECT_EQ(BootModeItems(), (std::vector<std::string>{"USB-HDD", "USB-ZIP"}));
  EXPECT_EQ(FileSystemItems(), (std::vector<std::string>{"FAT32", "ExFat", "NTFS"}));
  // The initial choice is an index into this list, so a change in the order of the items would
  // silently change the file system offered first.
  EXPECT_EQ(FileSystemItems()[kInitialFileSystem], "NTFS");
  EXPECT_EQ(TestMenuItems(), (std::vector<std::string>{"BIOS", "UEFI 64位", "UEFI 32位"}));
}

// Captions are handled in order: BIOS takes B and the first UEFI caption takes U, so the second
// one has to move on to E.
TEST(USBPageLists, AutomaticHotkeysTakeTheFirstFreeLetter) {
  EXPECT_EQ(AutoHotkeys(TestMenuItems()),
            (std::vector<std::string>{"&BIOS", "&UEFI 64位", "U&EFI 32位"}));
  // A caption with its own key keeps it and takes that letter from the others; one without any
  // free letter or digit stays unmarked.
  EXPECT_EQ(AutoHotkeys({"A&b", "b", "AB", "中文"}),
            (std::vector<std::string>{"A&b", "b", "&AB", "中文"}));
  // The first caption takes a, the second b, and nothing is left for the third.
  EXPECT_EQ(AutoHotkeys({"ab", "ab", "ab"}), (std::vector<std::string>{"&ab", "a&b", "ab"}));
}

TEST(USBPageLists, FormatTextFillsPlaceholdersInOrder) {
  // A doubled percent sign becomes a single one and uses up no argument.
  EXPECT_EQ(FormatText("%s-%s%%", {"a", "b"}), "a-b%");
  // Placeholders beyond the last argument become empty text.
  EXPECT_EQ(FormatText("%s|%s|%s", {"x"}), "x||");
  // A percent sign at the very end is kept as it stands.
  EXPECT_EQ(FormatText("100%", {}), "100%");
}

TEST(USBPageDeviceBox, PlaceholderComesIntoAnEmptyBoxAndLeavesWhenSticksArrive) {
  // Only the first item is looked at for removal, and only when another follows it. A placeholder
  // alone stays, since the box would otherwise be empty, and one in second place stays too.
  struct Case {
    std::vector<std::string> items;
    bool insert, removeFirst;
  } cases[] = {
      {{}, true, false},
      {{texts::kInsertStick}, false, false},
      {{"(hd1) Stick (1.0 GB)"}, false, false},
      {{texts::kInsertStick, "(hd1) Stick (1.0 GB)"}, false, true},
      {{"(hd1) Stick (1.0 GB)", texts::kInsertStick}, false, false},
  };
  for (const Case& c : cases) {
    TPlaceholderEdit e = DevicePlaceholderEdit(c.items);
    EXPECT_EQ(e.insert, c.insert) << c.items.size();
    EXPECT_EQ(e.removeFirst, c.removeFirst) << c.items.size();
  }
  // The comparison ignores the case of the Latin letters in the text.
  EXPECT_TRUE(DevicePlaceholderEdit({"请插入需要制作启动盘的u盘", "x"}).removeFirst);
}

// Enough space lets the check go on, while a busy stick or the program running from it stops it.
TEST(USBPageStickCheck, ChecksRunInOrderAndStopAtTheFirstFailure) {
  struct Case {
    bool space, busy, program;
    std::string text;
    std::string asked;
  } cases[] = {
      {true, false, false, "", "sbp"},
      {false, true, true, texts::kLowSystemSpace, "s"},
      {true, true, true, texts::kDeviceInUse, "sb"},
      {true, false, true, texts::kProgramOnStick, "sbp"},
  };
  for (const Case& c : cases) {
    std::string asked;
    // The facts are passed as functions, so a later one is not worked out once an earlier one has
    // failed. Each adds its letter, and the string then shows both which were called and in what
    // order.
    TStickCheckFacts f{[&] { asked += 's'; return c.space; },
                       [&] { asked += 'b'; return c.busy; },
                       [&] { asked += 'p'; return c.program; }};
    EXPECT_EQ(CheckStick(f), c.text);
    EXPECT_EQ(asked, c.asked);
  }
}

TEST(USBPageStickCheck, TheProgramsDriveIsFoundAmongThePartitions) {
  // One partition keeps an empty drive letter, as a partition without a letter does; it must not
  // match any path, not even the network path below.
  TPartitionInfo e, f, none;
  e.DriveLetter = "E:";
  f.DriveLetter = "f:";
  std::vector<TPartitionInfo> parts{none, e, f};
  EXPECT_TRUE(PartitionsHoldPath(parts, "E:\\Velkaro\\Velkaro.exe"));
  // Letters are compared without regard to case: the partition says f: and the path F:.
  EXPECT_TRUE(PartitionsHoldPath(parts, "F:\\Velkaro.exe"));
  EXPECT_FALSE(PartitionsHoldPath(parts, "C:\\Velkaro.exe"));
  EXPECT_FALSE(PartitionsHoldPath(parts, "\\\\server\\share\\Velkaro.exe"));
  EXPECT_FALSE(PartitionsHoldPath({none}, "E:\\Velkaro.exe"));
}

TEST(USBPageMake, CapacityAnswersGiveTheirBoxes) {
  // The device's name is expected as the first line of each question, so the user sees which stick
  // is about to be erased.
  const std::string d = "(hd1) E: Stick (3.7 GB)";
  TBoxSpec b0 = CapacityBox(0, d);
  EXPECT_TRUE(b0.question);
  EXPECT_EQ(b0.title, "将会删除U盘全部数据，且不可以恢复");
  EXPECT_EQ(b0.text, d + "\r\n请自行备份该U盘的重要数据，以免丢失。\r\n您确定要继续制作吗？");
  EXPECT_EQ(b0.buttons, qbOkCancel);
  // Cancel has the focus in each of these questions, since going on deletes everything on the
  // stick.
  EXPECT_EQ(b0.focused, qaCancel);

  TBoxSpec b1 = CapacityBox(1, d);
  EXPECT_EQ(b1.title, b0.title);
  EXPECT_EQ(b1.text,
            d + "\r\n请自行备份该U盘的重要数据，以免丢失。\r\n新版本支持EFI启动，是否扩展EFI启动支持？");
  // Three buttons, because two things are asked at once: whether to go on, and whether to add EFI
  // support. Cancel is the only answer that stops the build; No goes on without EFI.
  EXPECT_EQ(b1.buttons, qbYesNoCancel);
  EXPECT_EQ(b1.focused, qaCancel);

  TBoxSpec b2 = CapacityBox(2, d);
  EXPECT_EQ(b2.text, d + "\r\n请自行备份该U盘的重要数据，以免丢失。\r\n但由于U盘空间不足，无法扩展EFI启动。"
                         "若需要支持EFI启动，请使用更大容量U盘制作。\r\n您确定要继续制作吗？");
  EXPECT_EQ(b2.buttons, qbOkCancel);
  EXPECT_EQ(b2.focused, qaCancel);

  // Answers from 3 upwards share one plain notice without a title; 200 shows that a value far
  // beyond the others ends there as well.
  for (uint8_t tooSmall : {3, 4, 200}) {
    TBoxSpec b3 = CapacityBox(tooSmall, d);
    EXPECT_FALSE(b3.question);
    EXPECT_TRUE(b3.title.empty());
    EXPECT_EQ(b3.text, "U盘空间不足，无法制作，请使用更大容量U盘制作");
  }
}

TEST(USBPageMake, RepliesDecideStartAndEfi) {
  // Answer 0 starts with EFI on OK, answer 1 leaves EFI to Yes or No, and answer 2 starts without
  // it. Answer 3 does not start even on OK, since its box is only a notice.
  struct Case {
    uint8_t answer;
    TQuestionAnswer reply;
    bool start, efi;
  } cases[] = {
      {0, qaOk, true, true},      {0, qaCancel, false, false}, {1, qaYes, true, true},
      {1, qaNo, true, false},     {1, qaCancel, false, false}, {2, qaOk, true, false},
      {2, qaCancel, false, false}, {3, qaOk, false, false},
  };
  for (const Case& c : cases) {
    TMakeChoice m = MakeChoice(c.answer, c.reply);
    EXPECT_EQ(m.start, c.start) << int(c.answer) << "/" << int(c.reply);
    // The EFI choice has a meaning only when the build starts, so it is not compared after a
    // refusal.
    if (m.start) {
      EXPECT_EQ(m.efi, c.efi) << int(c.answer) << "/" << int(c.reply);
    }
  }
}

TEST(USBPageReset, QuestionNamesTheDevice) {
  // As with a new build, the device comes first in the text and Cancel has the focus.
  TBoxSpec b = ResetBox("(hd2) Stick (1.0 GB)");
  EXPECT_EQ(b.title, "即将开始还原空间");
  EXPECT_EQ(b.text, "(hd2) Stick (1.0 GB)\r\n请自行备份该U盘的重要数据，以免丢失。\r\n您确定要继续吗？");
  EXPECT_EQ(b.buttons, qbOkCancel);
  EXPECT_EQ(b.focused, qaCancel);
}

TEST(USBPageFileSystem, ExFatWithoutSupportFallsBackWithTheSystemsMessage) {
  int asked = 0;
  // The check returns false and fills in the reason itself; that same text comes back as the
  // refusal to be shown.
  auto unsupported = [&](std::string& m) { ++asked; m = "当前操作系统不支持ExFat文件系统。"; return false; };
  auto supported = [&](std::string&) { ++asked; return true; };
  // The name is matched without its surrounding spaces. On a refusal the third argument, 0,
  // becomes the choice in place of index 1.
  TFileSystemChoice c = ChooseFileSystem(" ExFat ", 1, 0, unsupported);
  EXPECT_EQ(c.index, 0);
  EXPECT_EQ(c.refusal, "当前操作系统不支持ExFat文件系统。");
  // Supported, so index 1 stands and the fall-back 2 goes unused.
  c = ChooseFileSystem("ExFat", 1, 2, supported);
  EXPECT_EQ(c.index, 1);
  EXPECT_TRUE(c.refusal.empty());
  // Set back to 0, as the two ExFat choices above have already counted.
  asked = 0;
  for (int i : {0, 2}) {
    c = ChooseFileSystem(FileSystemItems()[i], i, 1, unsupported);
    EXPECT_EQ(c.index, i);
    EXPECT_TRUE(c.refusal.empty());
  }
  EXPECT_EQ(asked, 0) << "only ExFat asks the system";
}

TEST(USBPageVerify, ChoiceIsRememberedInTheConfigurationFile) {
  platform::TempFolder dir = test::MakeTempFolder();
  const std::string file = dir / "Config.ini";
  // No file has been written yet, and a missing choice reads as false.
  EXPECT_FALSE(ReadVerifyChoice(file));
  ASSERT_TRUE(StoreVerifyChoice(file, true).ok());
  EXPECT_TRUE(ReadVerifyChoice(file));
  // Storing false must replace the earlier true, not merely leave the entry alone.
  ASSERT_TRUE(StoreVerifyChoice(file, false).ok());
  EXPECT_FALSE(ReadVerifyChoice(file));
}

TEST(ProgressPageEnd, EachKindShowsItsTextAndFollowUp) {
  struct Case {
    // The kind decides everything in a row: the text, the follow-up and the page to go back to.
    // Kinds 2 to 4 return to the USB page, 5 and 6 to the local one.
    uint8_t kind;
    const char* success;
    bool tutorial, refresh, disable;
    TPage back;
  } cases[] = {
      {2, "还原U盘空间成功！", false, false, false, pgUSB},
      {3, "恭喜您，启动U盘制作成功！", true, false, false, pgUSB},
      {4, "恭喜您，启动U盘升级成功！", true, false, false, pgUSB},
      {5, "恭喜您，已经成功安装到本地硬盘！", false, true, false, pgLocal},
      {6, "从本地硬盘卸载成功！", false, false, true, pgLocal},
  };
  for (const Case& c : cases) {
    // An empty second argument means success; any other text is the error to show.
    TEndDisplay ok = EndDisplay(c.kind, "");
    EXPECT_EQ(ok.text, c.success);
    EXPECT_EQ(ok.askTutorial, c.tutorial);
    EXPECT_EQ(ok.refreshLocalState, c.refresh);
    EXPECT_EQ(ok.disableUninstall, c.disable);
    EXPECT_EQ(ReturnPage(c.kind), c.back);
    TEndDisplay failed = EndDisplay(c.kind, "写入失败");
    EXPECT_EQ(failed.text, "写入失败");
    // A failure drops all follow-ups, so no tutorial is offered and the local state is neither
    // refreshed nor its uninstall disabled.
    EXPECT_FALSE(failed.askTutorial || failed.refreshLocalState || failed.disableUninstall);
  }
  // A kind outside the table gives an empty text.
  EXPECT_EQ(EndDisplay(7, "").text, "");
}

TEST(ProgressPageEnd, TutorialQuestionAndAddress) {
  EXPECT_EQ(TutorialQuestion("恭喜您，启动U盘制作成功！"),
            "恭喜您，启动U盘制作成功！\r\n\r\n是否需要查看教程呢？");
  EXPECT_EQ(TutorialAddress("https://example.org"), "https://example.org/help/3835/");
  // Any number of slashes at the end of the base are dropped before the path is added, so none are
  // doubled.
  EXPECT_EQ(TutorialAddress("https://example.org//"), "https://example.org/help/3835/");
  // An empty base stays empty and does not turn into a path without a host.
  EXPECT_EQ(TutorialAddress(""), "");
}

// Builds a record from just the four values the speed line uses; positions and targets are in
// percent and the duration in milliseconds.
TTaskProgress Record(const std::string& text, int64_t position, int64_t target, uint32_t ms) {
  TTaskProgress r;
  r.StatusText = text;
  r.Position = position;
  r.Target = target;
  r.DurationMs = ms;
  return r;
}

TEST(ProgressPageSpeed, StepSpeedAndTimeLeftComeFromTheStepsRecords) {
  TStepSpeed s;
  // Nothing has been fed yet, so there is no step to describe.
  EXPECT_EQ(s.Line(0), "");
  // A new step: before the bar moves only its expected length tells the time left.
  s.Feed(Record("写入", 30, 70, 180000), 10000);
  EXPECT_EQ(s.Line(10000), "剩余时间：约3分00秒");
  // 180 s expected less the 60 s since the record leaves two minutes, although no new record has
  // come.
  EXPECT_EQ(s.Line(70000), "剩余时间：约2分00秒");
  // 10 % in 60 s: 10 %/min, 30 % left is three minutes from the record.
  s.Feed(Record("写入", 40, 70, 180000), 70000);
  EXPECT_EQ(s.Line(70000), "速度：10.0%/分钟  剩余时间：约3分00秒");
  // 30 s after the record the speed is unchanged, and only the time left goes down.
  EXPECT_EQ(s.Line(100000), "速度：10.0%/分钟  剩余时间：约2分30秒");
  // The next step measures afresh.
  s.Feed(Record("校验", 70, 90, 5000), 200000);
  // The new status text starts a new step at 70. The earlier 10 % a minute is dropped and the 5 s
  // expected length counts alone.
  EXPECT_EQ(s.Line(200000), "剩余时间：约0分05秒");
  // A step at its target, one without an expected length, and a late step say nothing.
  EXPECT_EQ(s.Line(206000), "");
  // Position and target are both 90, so nothing is left to estimate.
  s.Feed(Record("校验", 90, 90, 5000), 206000);
  EXPECT_EQ(s.Line(206000), "");
  s.Feed(Record("完成", 100, 0, 0), 207000);
  EXPECT_EQ(s.Line(207000), "");
}

TEST(ProgressPageSpeed, LongSpansInHours) {
  EXPECT_EQ(SpanText(0), "0分00秒");
  // Part of a second is rounded up, so 1 ms still shows as one second.
  EXPECT_EQ(SpanText(1), "0分01秒");
  // 3723 s are 1 h 2 min 3 s; from an hour on, the seconds are left out.
  EXPECT_EQ(SpanText(3723000), "1小时02分");
}

// A canvas that measures 10 pixels a byte and keeps the texts drawn.
class TextCanvas : public TCanvas {
 public:
  // Texts are added in the order drawn and are not cleared between paints, so later checks look at
  // the last entry.
  std::vector<std::string> drawn;
  void SetOrigin(TPoint) override {}
  void FillRect(const TRect&, TColor) override {}
  void DrawPicture(const TPicture&, const TRect&, uint8_t) override {}
  void DrawPictureFrame(const TPicture&, int, const TRect&) override {}
  void DrawPicturePart(const TPicture&, const TRect&, const TRect&) override {}
  void DrawText(const std::string& text, const TRect&, const TFont&, const TTextFormat&) override {
    drawn.push_back(text);
  }
  // The fixed width makes the cut predictable: a label 100 px wide holds ten ASCII characters.
  TSize TextExtent(const std::string& text, const TFont&) override {
    return {static_cast<int>(text.size()) * 10, 16};
  }
  void DrawCircleFigure(const TRect&, int, TCircleFigure, TColor, int, bool) override {}
};

TEST(ProgressPageStatus, ALongStatusIsCutWithAnEllipsisAtTheEnd) {
  TControlHost host;
  TLabel status(&host);
  // Turned off before the caption is set, so the long text does not widen the label and leave
  // nothing to cut.
  status.AutoWidth = false;
  status.EllipsisPosition = epEndEllipsis;
  status.SetBounds(0, 0, 100, 20);
  status.SetCaption("abcdefghijklmnop");
  TextCanvas canvas;
  status.Paint(canvas);
  ASSERT_EQ(canvas.drawn.size(), 1u);
  // Seven letters and three dots fill the 100 px exactly.
  EXPECT_EQ(canvas.drawn[0], "abcdefg...");
  EXPECT_EQ(status.Width(), 100) << "a fixed label keeps its width";
  // A text that fits, and a label without an ellipsis, draw the caption whole.
  status.SetCaption("short");
  status.Paint(canvas);
  EXPECT_EQ(canvas.drawn.back(), "short");
  // Without an ellipsis the full 160 px text goes to the canvas, even though the label is only 100
  // px wide.
  status.EllipsisPosition = epNone;
  status.SetCaption("abcdefghijklmnop");
  status.Paint(canvas);
  EXPECT_EQ(canvas.drawn.back(), "abcdefghijklmnop");
}

}  // namespace
}  // namespace vk::ui
