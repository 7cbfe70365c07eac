// The main window's rules that need no window: page switching with its refusals and the lock,
// the menu's visibility rules and PE submenu, and the device and partition lists.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/uDeviceLists.h"
#include "ui/uFeatureSwitch.h"
#include "ui/uMainMenu.h"
#include "ui/uUiTexts.h"

namespace vk::ui {
namespace {

TEST(FeatureSwitch, AClickPressesOnlyItsButtonAndShowsItsPage) {
  // The constructor argument tells whether the software page exists; with false a click on ftSoft
  // is ignored as locked. No page is current until the first click.
  TFeatureSwitch s(true);
  EXPECT_FALSE(s.Current().has_value());
  for (TFeature f : {ftUSB, ftLocal, ftReinstall, ftBackupRestore, ftSoft}) {
    TSwitchDecision d = s.Click(f, {});
    EXPECT_EQ(d.outcome, TSwitchOutcome::Switched);
    EXPECT_EQ(s.Current(), PageOf(f));
    // Checking every button after each click proves that the previously pressed one was released,
    // not only that the new one went down.
    for (int g = 0; g < kFeatureCount; ++g) EXPECT_EQ(s.Pressed(TFeature(g)), g == f) << g;
  }
  EXPECT_EQ(s.Click(ftSoft, {}).outcome, TSwitchOutcome::AlreadyShown);
  EXPECT_TRUE(s.Pressed(ftSoft));
}

// The second argument of Click holds two facts: the first is a machine with a single partition,
// the second a running task. A refusal carries a message for the user and leaves both the page and
// the pressed buttons as they were.
TEST(FeatureSwitch, BusyRefusesAnotherPageButKeepsTheCurrentOnePressed) {
  TFeatureSwitch s(true);
  s.Click(ftUSB, {});
  TSwitchDecision d = s.Click(ftLocal, {false, true});
  EXPECT_EQ(d.outcome, TSwitchOutcome::RefusedBusy);
  EXPECT_EQ(d.message, texts::kBusy);
  EXPECT_FALSE(s.Pressed(ftLocal));
  EXPECT_TRUE(s.Pressed(ftUSB));
  EXPECT_EQ(s.Current(), pgUSB);
  // The current page is checked before the busy state, so clicking its own button during a task
  // gives no message.
  d = s.Click(ftUSB, {false, true});
  EXPECT_EQ(d.outcome, TSwitchOutcome::AlreadyShown);
  EXPECT_TRUE(d.message.empty());
  // While the progress page shows, even the USB button's page is not the current one.
  s.ShowPage(pgProgress);
  d = s.Click(ftUSB, {false, true});
  EXPECT_EQ(d.outcome, TSwitchOutcome::RefusedBusy);
  EXPECT_EQ(s.Current(), pgProgress);
}

// The refusal depends on the feature as well as on the machine: ftReinstall and ftBackupRestore
// are turned down, while ftLocal still switches under the same facts.
TEST(FeatureSwitch, SinglePartitionMachinesRefuseReinstallAndBackupOnly) {
  TFeatureSwitch s(true);
  s.Click(ftUSB, {});
  for (TFeature f : {ftReinstall, ftBackupRestore}) {
    TSwitchDecision d = s.Click(f, {true, false});
    EXPECT_EQ(d.outcome, TSwitchOutcome::RefusedSinglePartition);
    EXPECT_EQ(d.message, texts::kSinglePartition);
    EXPECT_FALSE(s.Pressed(f));
    EXPECT_EQ(s.Current(), pgUSB);
  }
  EXPECT_EQ(s.Click(ftLocal, {true, false}).outcome, TSwitchOutcome::Switched);
}

TEST(FeatureSwitch, LockedButtonsAndAMissingSoftwarePageIgnoreClicks) {
  TFeatureSwitch s(false);
  s.Click(ftUSB, {});
  EXPECT_EQ(s.Click(ftSoft, {}).outcome, TSwitchOutcome::Locked);
  s.Lock();
  EXPECT_EQ(s.Click(ftLocal, {}).outcome, TSwitchOutcome::Locked);
  // Neither of the two ignored clicks may have changed the page that was showing before.
  EXPECT_EQ(s.Current(), pgUSB);
  s.Unlock();
  EXPECT_EQ(s.Click(ftLocal, {}).outcome, TSwitchOutcome::Switched);
}

// In these rows download needs the first two facts together, cancel needs the third without the
// fourth, and shortcuts appear when the last is false. The separator comes with download or
// cancel; shortcuts alone bring none.
TEST(MainMenu, EachItemShowsByItsRule) {
  struct Case {
    TMenuFacts facts;
    bool download, cancel, shortcuts, separator;
  };
  const Case cases[] = {
      {{false, false, false, false, true}, false, false, false, false},
      {{true, false, false, false, true}, false, false, false, false},
      {{true, true, false, false, true}, true, false, false, true},
      {{false, false, true, false, true}, false, true, false, true},
      {{false, false, true, true, true}, false, false, false, false},
      {{false, false, false, false, false}, false, false, true, false},
  };
  for (const Case& c : cases) {
    TMenuVisibility v = MenuVisibility(c.facts);
    EXPECT_EQ(v.download, c.download);
    EXPECT_EQ(v.cancelTask, c.cancel);
    EXPECT_EQ(v.shortcuts, c.shortcuts);
    EXPECT_EQ(v.separator, c.separator);
  }
}

// The first argument is the maximum generation: its item is put first and marked as recommended.
// The second is the current choice, which only sets the check mark. So (1, 3) lists the 2003 item
// first but checks the Windows 10 one.
TEST(MainMenu, PEVersionItemsNeverOfferTheSecondGeneration) {
  auto items = PEVersionItems(3, 3);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].caption, "Windows 10 PE x64(推荐)");
  EXPECT_TRUE(items[0].checked);
  EXPECT_EQ(items[1].caption, "Windows 2003 PE");
  EXPECT_FALSE(items[1].checked);
  items = PEVersionItems(1, 3);
  EXPECT_EQ(items[0].caption, "Windows 2003 PE(推荐)");
  EXPECT_EQ(items[1].caption, "Windows 10 PE x64");
  EXPECT_TRUE(items[1].checked);
  items = PEVersionItems(2, 1);  // a maximum that is not offered marks nothing
  EXPECT_EQ(items[0].caption, "Windows 10 PE x64");
  EXPECT_TRUE(items[1].checked);
}

// The arguments are the wanted generation, whether the machine runs under UEFI, and the maximum.
// Generation 1 under UEFI is refused outright, while generation 3 above a maximum of 1 only asks.
TEST(MainMenu, PEChoiceRefusesTheOldGenerationUnderUefiAndAsksAboveTheMaximum) {
  TPEChoice c = ChoosePEVersion(1, true, 3);
  EXPECT_TRUE(c.refused);
  EXPECT_EQ(c.text, "当前是 UEFI 模式，只有在传统 BIOS 兼容性模式才可以使用 Windows 2003 PE。");
  c = ChoosePEVersion(3, false, 1);
  EXPECT_TRUE(c.ask);
  EXPECT_EQ(c.text,
            "当前计算机硬件配置可能不满足使用 Windows 10 PE x64。\r\n\r\n是否设置 PE 版本为 Windows 10 PE x64？");
  // The same generation as in the first call passes without a question once UEFI is off, as 1 is
  // not above 3.
  c = ChoosePEVersion(1, false, 3);
  EXPECT_FALSE(c.refused);
  EXPECT_FALSE(c.ask);
}

// All folders of the output path are dropped and only its root is kept: the drive for a Windows
// path, the leading slash for the other form.
TEST(MainMenu, IsoTargetIsTheRootOfTheOutputDrive) {
  EXPECT_EQ(MenuIsoTarget("D:\\Velkaro\\ISO\\"), "D:\\Velkaro.iso");
  EXPECT_EQ(MenuIsoTarget("/home/user/iso/"), "/Velkaro.iso");
}

// Builds a disk record with just the fields that these tests set; the two flags default to false,
// so an ordinary disk needs only four arguments.
TDiskRef Disk(int number, uint8_t cls, uint64_t size, const std::string& name, bool isNew = false,
              bool runsProgram = false) {
  auto d = std::make_shared<TDiskInfo>();
  d->Number = number;
  d->DiskClass = cls;
  d->Size = size;
  d->Name = name;
  d->IsNew = isNew;
  d->RunsProgram = runsProgram;
  return d;
}

TPartitionInfo Part(const std::string& letter, const std::string& label, const std::string& fs,
                    uint64_t freeBytes) {
  TPartitionInfo p;
  p.DriveLetter = letter;
  p.VolumeLabel = label;
  p.FileSystem = fs;
  p.FreeBytes = freeBytes;
  return p;
}

TEST(DeviceLists, SticksAndLetteredPartitionsAreListedWithTheirTexts) {
  // The constant is 64 bits wide because sizes such as 100 * GiB do not fit into 32 bits.
  const uint64_t GiB = 1ull << 30;
  std::vector<TDiskRef> disks = {
      Disk(0, dcFixed, 100 * GiB, "Fixed Disk"),
      Disk(1, dcRemovable, 8 * GiB, "Velkaro Stick"),
      Disk(2, dcRemovable, 16 * GiB, "New Stick", true),
      Disk(3, dcRemovable, 0, "Empty Reader"),
      Disk(4, dcRemovable, 4 * GiB, "Program Stick", false, true),
  };
  // The outer list runs parallel to disks: entry i holds the partitions of disks[i]. Disk 2 has
  // none, which is why its text below shows no drive letters.
  std::vector<std::vector<TPartitionInfo>> parts = {
      {Part("C:", "", "NTFS", 10 * GiB), Part("", "Recovery", "NTFS", 0), Part("D:", "数据", "NTFS", GiB)},
      {Part("E:", "", "FAT32", 0), Part("F:", "", "FAT32", 0)},
      {},
      {},
      {Part("G:", "", "FAT32", 0)},
  };
  TDeviceLists l = FillDeviceLists(disks, parts, "c:", 3);
  // Of the five disks, the fixed one, the reader of size 0 and the stick that runs the program are
  // left out.
  ASSERT_EQ(l.devices.size(), 2u);
  EXPECT_EQ(l.devices[0].text, "(hd1) E:,F: Velkaro Stick (8.0 GB)");
  EXPECT_EQ(l.devices[1].text, "(hd2) New Stick (16.0 GB)");
  EXPECT_EQ(l.selectedDevice, 1);  // the newly arrived stick
  // Only the lettered partitions of the fixed disk remain: the one without a letter is skipped,
  // and those on the sticks do not appear. An empty label is shown as 本地磁盘.
  ASSERT_EQ(l.partitions.size(), 2u);
  EXPECT_EQ(l.partitions[0].text, "C: | 本地磁盘 | NTFS | 可用空间：10.0 GB");
  EXPECT_EQ(l.partitions[1].text, "D: | 数据 | NTFS | 可用空间：1.0 GB");
  EXPECT_EQ(l.selectedPartition, 0);
  EXPECT_TRUE(l.partitionsEnabled);
}

// Neither stick is new, so the first row is selected. The partition lists are empty although there
// are two disks, so a disk without an entry has to count as one without partitions. With the last
// argument 1 the partition box is disabled.
TEST(DeviceLists, FirstStickSelectedWithoutANewOneAndPartitionsOffForTheOldPE) {
  std::vector<TDiskRef> disks = {Disk(1, dcRemovable, 1u << 30, "A"),
                                 Disk(2, dcRemovable, 1u << 30, "B")};
  TDeviceLists l = FillDeviceLists(disks, {}, "C:", 1);
  EXPECT_EQ(l.selectedDevice, 0);
  EXPECT_EQ(l.selectedPartition, -1);
  EXPECT_FALSE(l.partitionsEnabled);
  // Without any stick there is no row to select, which is reported as -1 and not as row 0.
  EXPECT_EQ(FillDeviceLists({}, {}, "C:", 3).selectedDevice, -1);
}

}  // namespace
}  // namespace vk::ui
