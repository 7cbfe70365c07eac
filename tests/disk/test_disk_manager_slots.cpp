// The operation slots of the disk inventory over image disks: the checks before a slot runs, the
// layout re-reads after the slots that change the partition table, the error texts, AddUdFiles'
// names and FormatFirstPartition's choice between the system's format and the partition tool.
// The slots here change real image files where the operation is about the layout, so the re-read
// is seen through the partition manager, not assumed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disk/DiskManagerTestSupport.h"
#include "disk/uDiskManager.h"
#include "disk/uPartitionManager.h"
#include "platform/FileSystem.h"
#include "platform/SystemInfo.h"
#include "support/TestSupport.h"

namespace vk {
namespace {

using test::kMiB;
using test::kSectorsPerMiB;

// Checks what the disk manager does around its replaceable operations: a test puts a lambda into
// disks_.Operations, calls the manager's method and looks at the recorded calls, the returned
// status, LastError or the partition count. The fixture offers one 16 MiB stick as disk 0 with a
// single partition from 1 to 9 MiB, and has the list refreshed and the layout read before a test
// starts. Repartition changes the image behind the manager's back, so partitions_.Count(0) goes
// from 1 to 2 only when somebody reads the disk again.
class DiskSlotsTest : public testing::Test {
 protected:
  void SetUp() override {
    stick_ = folder_ / "stick.img";
    test::MakeImage(stick_, 16 * kMiB);
    test::WriteMbr(stick_, {{0x0C, kSectorsPerMiB, 8 * kSectorsPerMiB}});
    sandbox_ = std::make_unique<test::ScopedDiskSandbox>(
        std::vector<test::SandboxEntry>{{stick_, true, "Acme Stick"}});
    ASSERT_TRUE(disks_.Refresh());
    disks_.ReadLayoutsAndMarkNew({});
    ASSERT_EQ(partitions_.Count(0), 1);
  }

  // What a partition tool would leave: two partitions instead of one.
  void Repartition() {
    // The two partitions lie at 1 to 5 MiB and 5 to 9 MiB, together the span of the single one
    // they replace.
    test::WriteMbr(stick_, {{0x0C, kSectorsPerMiB, 4 * kSectorsPerMiB},
                            {0x0B, 5 * kSectorsPerMiB, 4 * kSectorsPerMiB}});
  }

  platform::TempFolder folder_ = test::MakeTempFolder();
  std::string stick_;
  std::unique_ptr<test::ScopedDiskSandbox> sandbox_;
  TPartitionManager partitions_;
  // Shares partitions_ with the tests, which is how they see whether the manager has re-read a
  // layout; it must be declared after it.
  TDiskManager disks_{partitions_};
};

TEST_F(DiskSlotsTest, LayoutChangingSlotsReReadTheLayout) {
  int calls = 0;
  auto repartition = [&] {
    ++calls;
    Repartition();
    return Status::Ok();
  };
  disks_.Operations.ClearStick = [&](int) { return repartition(); };
  disks_.Operations.ResizePartition = [&](int, int, int64_t, TResizeSide) { return repartition(); };
  disks_.Operations.CreateEfiPartition = [&](int) { return repartition(); };
  const struct {
    const char* name;
    std::function<Status()> run;
  } cases[] = {
      {"ClearStick", [&] { return disks_.ClearStick(0); }},
      {"ResizePartition", [&] { return disks_.ResizePartition(0, 0, -300, rsRight); }},
      {"CreateEfiPartition", [&] { return disks_.CreateEfiPartition(0); }},
  };
  for (const auto& c : cases) {
    // Each round goes back to one partition and reads it in. Without this the count of 2 left by
    // the previous round would satisfy the check even if the manager read nothing.
    test::WriteMbr(stick_, {{0x0C, kSectorsPerMiB, 8 * kSectorsPerMiB}});
    ASSERT_TRUE(partitions_.ReadDisk(0).ok());
    ASSERT_EQ(partitions_.Count(0), 1);
    Status s = c.run();
    EXPECT_TRUE(s.ok()) << c.name << ": " << s.error().text;
    EXPECT_EQ(partitions_.Count(0), 2) << c.name << " re-reads the layout";
  }
  // One call for each case, so no method reached its slot twice or skipped it.
  EXPECT_EQ(calls, 3);
}

TEST_F(DiskSlotsTest, OtherSlotsLeaveTheLayoutAsItWasRead) {
  // By now the image holds two partitions, but the manager's picture must still show the one read
  // in SetUp.
  disks_.Operations.DeletePartition = [&](int, int) {
    Repartition();
    return Status::Ok();
  };
  ASSERT_TRUE(disks_.DeletePartition(0, 0).ok());
  EXPECT_EQ(partitions_.Count(0), 1) << "the caller re-reads when it needs to";
}

TEST_F(DiskSlotsTest, ASlotRunsOnlyForAListedDiskAndWhenSet) {
  int calls = 0;
  disks_.Operations.ClearUdArea = [&](int) {
    ++calls;
    return Status::Ok();
  };
  // The sandbox has disk 0 only, so the call must be refused before the slot runs, although the
  // slot is set.
  EXPECT_FALSE(disks_.ClearUdArea(3).ok()) << "disk 3 is not listed";
  EXPECT_NE(disks_.LastError().find("not listed"), std::string::npos) << disks_.LastError();
  EXPECT_EQ(calls, 0);
  // The same slot with a listed disk: the count going from 0 to 1 shows that the disk number alone
  // caused the refusal.
  EXPECT_TRUE(disks_.ClearUdArea(0).ok());
  EXPECT_EQ(calls, 1);

  // Every slot left empty fails without touching anything.
  const struct {
    const char* name;
    std::function<Status()> run;
  } unset[] = {
      {"ClearStick", [&] { return disks_.ClearStick(0); }},
      {"MakeUdArea", [&] { return disks_.MakeUdArea(0, false, true, false, 0); }},
      {"GetUdSize", [&] { return Status(disks_.GetUdSize(0).error()); }},
      {"AddUdFile", [&] { return disks_.AddUdFile(0, true, "a", stick_); }},
      {"SetUdMenu", [&] { return disks_.SetUdMenu(0, stick_); }},
      {"ResizePartition", [&] { return disks_.ResizePartition(0, 0, 1, rsAuto); }},
      {"DeletePartition", [&] { return disks_.DeletePartition(0, 0); }},
      {"CreateEfiPartition", [&] { return disks_.CreateEfiPartition(0); }},
      {"FormatFirstPartition", [&] { return disks_.FormatFirstPartition(0, 0, "VKR"); }},
      {"DeleteAllPartitions", [&] { return disks_.DeleteAllPartitions(0); }},
  };
  for (const auto& c : unset) {
    Status s = c.run();
    EXPECT_FALSE(s.ok()) << c.name;
    // The code tells an empty slot from other refusals; disk 0 is listed and has a partition, so
    // neither of those checks can be the cause.
    EXPECT_EQ(s.error().code, kErrNotSupported) << c.name << ": " << s.error().text;
  }
  EXPECT_EQ(partitions_.Count(0), 1);
}

TEST_F(DiskSlotsTest, TheAdaptersErrorTextBecomesTheManagers) {
  disks_.Operations.MakeUdArea = [](int, bool, bool, bool, uint64_t) -> Status {
    return MakeError("can't lock disk");
  };
  disks_.Operations.CreateEfiPartition = [](int) -> Status {
    return MakeError("EFI partition create error: no space");
  };
  Status s = disks_.MakeUdArea(0, false, true, false, 512);
  ASSERT_FALSE(s.ok());
  // The text arrives unchanged, with no prefix from the manager.
  EXPECT_EQ(disks_.LastError(), "can't lock disk");
  s = disks_.CreateEfiPartition(0);
  ASSERT_FALSE(s.ok());
  // The later failure replaces the text of the earlier one.
  EXPECT_EQ(disks_.LastError(), "EFI partition create error: no space");
}

TEST_F(DiskSlotsTest, SlotArgumentsArePassedOn) {
  struct {
    int disk = -1;
    bool zip = false, force = false, chs = false;
    uint64_t extended = 0;
  } got;
  disks_.Operations.MakeUdArea = [&](int d, bool zip, bool force, bool chs, uint64_t ext) {
    // The fields start at -1, false and 0, so a slot that is never called cannot pass the checks
    // below.
    got = {d, zip, force, chs, ext};
    return Status::Ok();
  };
  // With true, false, true a swap of force with either neighbour shows up. 5000 MiB lies above 4
  // GiB, which is 4096 MiB.
  ASSERT_TRUE(disks_.MakeUdArea(0, true, false, true, 5000).ok());
  EXPECT_EQ(got.disk, 0);
  EXPECT_TRUE(got.zip);
  EXPECT_FALSE(got.force);
  EXPECT_TRUE(got.chs);
  EXPECT_EQ(got.extended, 5000u) << "sizes past 4 GiB in MiB keep all their bits";
}

TEST_F(DiskSlotsTest, AddUdFilesNamesEachFileBelowThePrefix) {
  const std::string base = folder_ / "IVKR";
  const char d = platform::PathDelim();
  ASSERT_TRUE(platform::CreateDirs(base + d + "GRUB").ok());
  const std::string desk = base + d + "Desk.jpg";
  const std::string menu = base + d + "GRUB" + d + "MENU.LST";
  test::WriteFileOrFail(desk, "jpg");
  test::WriteFileOrFail(menu, "menu");
  std::vector<std::string> added;
  disks_.Operations.AddUdFile = [&](int, bool extended, const std::string& name,
                                    const std::string& source) {
    added.push_back(std::string(extended ? "ext:" : "pri:") + name + "<" + source);
    return Status::Ok();
  };
  // The list also names the folder GRUB, which must not produce a call of its own. For the files,
  // base is cut off and the prefix put in front: GRUB/MENU.LST below base becomes
  // IVKR\GRUB\MENU.LST, with backslashes on either system. Both go to the extended area, and the
  // order of the list is kept.
  ASSERT_TRUE(disks_.AddUdFiles(0, {base + d + "GRUB", desk, menu}, "IVKR", base).ok())
      << disks_.LastError();
  EXPECT_EQ(added, (std::vector<std::string>{"ext:IVKR\\Desk.jpg<" + desk,
                                             "ext:IVKR\\GRUB\\MENU.LST<" + menu}));
}

TEST_F(DiskSlotsTest, AddUdFilesStopsAtTheFirstFailure) {
  const std::string a = folder_ / "a.txt";
  const std::string b = folder_ / "b.txt";
  test::WriteFileOrFail(a, "a");
  test::WriteFileOrFail(b, "b");
  int calls = 0;
  disks_.Operations.AddUdFile = [&](int, bool, const std::string&, const std::string&) -> Status {
    ++calls;
    return MakeError("disk full");
  };
  EXPECT_FALSE(disks_.AddUdFiles(0, {a, b}, "X\\", folder_.path()).ok());
  // Two files were given, but b.txt is never offered once a.txt has failed.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(disks_.LastError(), "disk full");
}

TEST_F(DiskSlotsTest, FormatFirstPartitionChoosesTheWay) {
  struct Case {
    const char* what;
    bool xp;
    int fileSystem;
    bool volumeWorks;
    std::string expectedCalls;
    bool ok;
  };
  // File system 0 is FAT32, 1 is exFAT and 2 is NTFS. expectedCalls lists the ways tried in order:
  // "volume tool" means that the system's format failed and the partition tool was asked next.
  const Case cases[] = {
      {"system format works", false, 0, true, "volume", true},
      {"FAT32 falls back to the tool", false, 0, false, "volume tool", true},
      {"NTFS falls back to the tool", false, 2, false, "volume tool", true},
      {"exFAT has no fallback", false, 1, false, "volume", false},
      {"XP formats NTFS with the tool only", true, 2, true, "tool", true},
      {"XP formats FAT32 itself", true, 0, true, "volume", true},
  };
  for (const Case& c : cases) {
    platform::SystemFacts facts = platform::CurrentSystemFacts();
    facts.family = platform::OsFamily::Windows;
    // Version 5.1 is Windows XP; the other rows run as 10.0. The facts hold for one round only, as
    // scoped ends with it.
    facts.major = c.xp ? 5 : 10;
    facts.minor = c.xp ? 1 : 0;
    platform::ScopedSystemFacts scoped(facts);
    std::string calls;
    // Both slots are set anew in each round because they refer to that round's calls and c.
    disks_.Operations.FormatVolume = [&](int disk, int index, int fs, const std::string& label) {
      EXPECT_EQ(disk, 0);
      EXPECT_EQ(index, 0);
      EXPECT_EQ(fs, c.fileSystem);
      EXPECT_EQ(label, "VKR");
      calls += calls.empty() ? "volume" : " volume";
      // This failure is what sends FAT32 and NTFS on to the tool; for exFAT it is the final
      // answer.
      return c.volumeWorks ? Status::Ok() : Status(MakeError("format failed"));
    };
    disks_.Operations.FormatByPartitionTool = [&](int, int index, int fs, const std::string&) {
      EXPECT_EQ(index, 0);
      EXPECT_EQ(fs, c.fileSystem);
      // A leading space appears only after an earlier call, so "tool" alone proves that the
      // system's format was not tried.
      calls += calls.empty() ? "tool" : " tool";
      return Status::Ok();
    };
    Status s = disks_.FormatFirstPartition(0, c.fileSystem, "VKR");
    EXPECT_EQ(s.ok(), c.ok) << c.what;
    EXPECT_EQ(calls, c.expectedCalls) << c.what;
  }
}

TEST_F(DiskSlotsTest, FormatFirstPartitionNeedsAPartition) {
  test::WriteMbr(stick_, {});
  // A table without entries is still read successfully; it just leaves no partition to format.
  ASSERT_TRUE(partitions_.ReadDisk(0).ok());
  bool called = false;
  disks_.Operations.FormatVolume = [&](int, int, int, const std::string&) {
    called = true;
    return Status::Ok();
  };
  EXPECT_FALSE(disks_.FormatFirstPartition(0, 0, "VKR").ok());
  // The slot is set and would succeed, so the refusal comes from the missing partition.
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace vk
