// The disk inventory over image disks of the sandbox: scanning, lookups, the busy and presence
// tests, the capacity questions and the EFI partition, on both systems (the Windows build runs
// the same tests under Wine, where image disks are the only disks it can read).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disk/DiskManagerTestSupport.h"
#include "disk/uDiskManager.h"
#include "disk/uPartitionManager.h"
#include "platform/FileSystem.h"
#include "platform/RawFile.h"
#include "support/TestSupport.h"

namespace vk {
namespace {

using test::kMiB;
using test::kSectorsPerMiB;
using test::MbrPart;
using test::SandboxEntry;

// Sizes are kept in 64 bits because several cases here reach 4 GiB and more, which a 32-bit byte
// count cannot hold.
constexpr uint64_t kGiB = 1024 * kMiB;

// Each test gets a fresh fixture, so no scan result, filter or boot mark passes from one test to
// the next. The sandboxes are locals of the test bodies and therefore end before the folder and
// the managers do.
class DiskManagerTest : public testing::Test {
 protected:
  // This only joins a path and creates nothing. A sandbox entry whose image was never made with
  // MakeImage stands for a missing drive, and several tests rely on that.
  std::string Image(const std::string& name) { return folder_ / name; }

  platform::TempFolder folder_ = test::MakeTempFolder();
  TPartitionManager partitions_;
  // Members are constructed in the order of their declaration, so partitions_ has to stay above
  // disks_, which takes it in its constructor.
  TDiskManager disks_{partitions_};
};

TEST_F(DiskManagerTest, DisksWithAGapAreEachFoundByTheirOwnNumber) {
  // Four places; the images of 0 and 2 are not there, as drives 0 and 2 would be missing.
  std::vector<SandboxEntry> entries = {{Image("d0.img"), false, "Acme Zero"},
                                       {Image("d1.img"), true, "Kingston DataTraveler"},
                                       {Image("d2.img"), true, "Acme Two"},
                                       {Image("d3.img"), true, "SanDisk Cruzer Blade"}};
  // The place in entries is the disk number. Only places 1 and 3 get an image, and the scan must
  // keep those numbers instead of closing the gap.
  test::MakeImage(entries[1].path, 8 * kMiB);
  test::MakeImage(entries[3].path, 16 * kMiB);
  test::ScopedDiskSandbox sandbox(entries);

  ASSERT_TRUE(disks_.Refresh());
  // Count is the number of disks found and not the highest number plus one. Here it is 2 while the
  // last disk is number 3, so a loop from 0 to Count() - 1 would miss that disk; Numbers() gives
  // the values to go by.
  EXPECT_EQ(disks_.Count(), 2);
  EXPECT_EQ(disks_.Numbers(), (std::vector<int32_t>{1, 3}));
  EXPECT_FALSE(disks_.HasDisk(0));
  EXPECT_FALSE(disks_.HasDisk(2));
  EXPECT_EQ(disks_.Find(2), nullptr);

  TDiskRef one = disks_.Find(1);
  TDiskRef three = disks_.Find(3);
  // The assertion ends the test on a missing disk before the lines below dereference an empty
  // reference.
  ASSERT_TRUE(one && three);
  EXPECT_EQ(one->Number, 1);
  EXPECT_EQ(one->Name, "Kingston DataTraveler");
  EXPECT_EQ(one->Size, 8 * kMiB);
  EXPECT_EQ(one->DiskClass, dcRemovable);
  EXPECT_EQ(one->BootStyle, kBootStyleUndetermined);
  EXPECT_EQ(one->SectorSize, 512u);
  EXPECT_EQ(three->Number, 3);
  EXPECT_EQ(three->Name, "SanDisk Cruzer Blade");
  EXPECT_EQ(three->Size, 16 * kMiB);
}

// Changed() speaks of the latest Refresh against the one before it. The three scans go from
// nothing to {0, 1}, then to the same set, then to {0}, which gives true, false and true.
TEST_F(DiskManagerTest, UnpluggingTheOnlyStickLeavesOneDiskFewerAndChanged) {
  const std::string fixed = Image("fixed.img");
  const std::string stick = Image("stick.img");
  test::MakeImage(fixed, 4 * kMiB);
  test::MakeImage(stick, 4 * kMiB);
  test::ScopedDiskSandbox sandbox({{fixed, false, "Acme Disk"}, {stick, true, "Acme Stick"}});

  ASSERT_TRUE(disks_.Refresh());
  EXPECT_TRUE(disks_.Changed()) << "the first scan finds a new set";
  ASSERT_TRUE(disks_.Refresh());
  EXPECT_FALSE(disks_.Changed()) << "nothing happened between the scans";
  ASSERT_EQ(disks_.StickCandidates().size(), 1u);

  TDiskRef held = disks_.Find(1);  // what a task holds while the stick goes
  // Deleting the image plays the part of pulling the stick. The sandbox entry stays, so the number
  // 1 still has a place but no longer a disk behind it.
  ASSERT_TRUE(platform::RemoveFile(stick).ok());
  ASSERT_TRUE(disks_.Refresh());
  EXPECT_TRUE(disks_.Changed());
  EXPECT_EQ(disks_.Count(), 1);
  EXPECT_FALSE(disks_.HasDisk(1));
  EXPECT_TRUE(disks_.StickCandidates().empty());
  // The holder's record outlives the list it came from.
  EXPECT_EQ(held->Name, "Acme Stick");
}

// Number, size and image stay the same through all three scans, so the name alone decides. "Acme
// Old" to "ACME old" is no change, "ACME old" to "Acme New" is one.
TEST_F(DiskManagerTest, ARenamedDiskUnderTheSameNumberCountsAsAChange) {
  const std::string stick = Image("stick.img");
  test::MakeImage(stick, 4 * kMiB);
  {
    test::ScopedDiskSandbox sandbox({{stick, true, "Acme Old"}});
    ASSERT_TRUE(disks_.Refresh());
  }
  test::ScopedDiskSandbox sandbox({{stick, true, "ACME old"}});
  ASSERT_TRUE(disks_.Refresh());
  EXPECT_FALSE(disks_.Changed()) << "names are compared without regard to case";
  // This sandbox is set up while the previous one still exists, and the next scan is expected to
  // see the newer entries.
  test::ScopedDiskSandbox other({{stick, true, "Acme New"}});
  ASSERT_TRUE(disks_.Refresh());
  EXPECT_TRUE(disks_.Changed());
}

// A filter hides disks but does not renumber them: with dfRemovable the stick is still number 1,
// although it is then the only one listed. The filter is set before the Refresh whose result is
// checked.
TEST_F(DiskManagerTest, FilterKeepsOnlyTheAskedClass) {
  const std::string fixed = Image("fixed.img");
  const std::string stick = Image("stick.img");
  test::MakeImage(fixed, 4 * kMiB);
  test::MakeImage(stick, 4 * kMiB);
  test::ScopedDiskSandbox sandbox({{fixed, false, "Acme Disk"}, {stick, true, "Acme Stick"}});
  const struct {
    uint8_t filter;
    std::vector<int32_t> numbers;
  } cases[] = {{dfAll, {0, 1}}, {dfFixed, {0}}, {dfRemovable, {1}}};
  for (const auto& c : cases) {
    disks_.SetFilter(c.filter);
    disks_.Refresh();
    EXPECT_EQ(disks_.Numbers(), c.numbers) << "filter " << int(c.filter);
  }
}

// An empty result is reported as a failure, and the list is empty as well, so a caller can test
// either one.
TEST_F(DiskManagerTest, NoDiskAtAllIsAFailedRefresh) {
  test::ScopedDiskSandbox sandbox({{Image("absent.img"), true, "Acme Stick"}});
  EXPECT_FALSE(disks_.Refresh());
  EXPECT_EQ(disks_.Count(), 0);
}

TEST_F(DiskManagerTest, NewDisksAreMarkedAfterTheFirstScanOnly) {
  const std::string a = Image("a.img");
  const std::string b = Image("b.img");
  test::MakeImage(a, 4 * kMiB);
  test::ScopedDiskSandbox sandbox({{a, true, "Acme A"}, {b, true, "Acme B"}});
  disks_.Refresh();
  // An empty list of earlier numbers means that there is nothing to compare with, not that every
  // disk is new. Otherwise the first scan would mark all disks.
  disks_.ReadLayoutsAndMarkNew({});
  EXPECT_EQ(disks_.Find(0)->IsNew, 0) << "the first scan has nothing to compare with";

  // The numbers must be copied before Refresh, because afterwards the list already holds the new
  // disk. Here before is {0} and the scan finds {0, 1}, so only disk 1 is marked.
  const std::vector<int32_t> before = disks_.Numbers();
  test::MakeImage(b, 4 * kMiB);
  disks_.Refresh();
  disks_.ReadLayoutsAndMarkNew(before);
  EXPECT_EQ(disks_.Find(0)->IsNew, 0);
  EXPECT_EQ(disks_.Find(1)->IsNew, 1);
}

// The answer follows the state at the moment of the call: the one scan at the start serves for the
// free, the held and the released disk.
TEST_F(DiskManagerTest, BusyWhileAnotherHolderHasTheDiskOrWhenNotListed) {
  const std::string stick = Image("stick.img");
  test::MakeImage(stick, 4 * kMiB);
  test::ScopedDiskSandbox sandbox({{stick, true, "Acme Stick"}, {Image("gone.img"), true, "X Y"}});
  disks_.Refresh();
  EXPECT_FALSE(disks_.IsDiskBusy(0));
  EXPECT_TRUE(disks_.IsDiskBusy(1)) << "a disk that is not listed answers busy";
  {
    // What a tool holds while it writes the stick.
    auto holder = platform::RawFile::Open(stick, platform::RawFile::Mode::ReadWrite);
    // The image must really be held here, or the busy check below would test nothing. The holder
    // closes at the end of this block, which is what the last check depends on.
    ASSERT_TRUE(holder.ok()) << holder.error().text;
    EXPECT_TRUE(disks_.IsDiskBusy(0));
  }
  EXPECT_FALSE(disks_.IsDiskBusy(0)) << "the holder let go";
}

TEST_F(DiskManagerTest, PresenceFollowsTheImageFile) {
  const std::string stick = Image("stick.img");
  test::MakeImage(stick, 4 * kMiB);
  test::ScopedDiskSandbox sandbox({{stick, true, "Acme Stick"}});
  EXPECT_TRUE(disks_.IsDiskPresent(0)) << "presence does not need a scan";
  // Number 1 is past the single entry of the sandbox and counts as absent, not as an error.
  EXPECT_FALSE(disks_.IsDiskPresent(1));
  ASSERT_TRUE(platform::RemoveFile(stick).ok());
  EXPECT_FALSE(disks_.IsDiskPresent(0));
}

// The answers form steps: 0 from 4 GiB up, 1 from UDSize plus EFISize (1024 + 300 = 1324 MiB), 2
// from UDSize alone, 3 below that. For example, 1229 MiB is under 1324 but over 1024 and gives 2.
// The rows that are 512 bytes short of a boundary must fall to the next answer, so a size may not
// be rounded up before it is compared.
TEST_F(DiskManagerTest, NewStickCapacity) {
  const TBranchSizes branch{1024, 300};  // UDSize and EFISize in MiB
  const struct {
    uint64_t size;
    uint8_t expected;
  } cases[] = {
      {3891 * kMiB, 1},          // 3.8 GiB
      {1229 * kMiB, 2},          // 1.2 GiB
      {921 * kMiB, 3},           // 0.9 GiB
      {8 * kGiB, 0},
      {4 * kGiB, 0},             // the boundaries: 4 GiB is big enough for everything
      {4 * kGiB - 512, 1},
      {1324 * kMiB, 1},          // exactly UD area and EFI partition
      {1324 * kMiB - 512, 2},
      {1024 * kMiB, 2},          // exactly the UD area
      {1024 * kMiB - 512, 3},
  };
  for (const auto& c : cases) {
    const std::string image = Image("stick.img");
    test::MakeImage(image, c.size);  // sparse: no real space is taken
    test::ScopedDiskSandbox sandbox({{image, true, "Acme Stick"}});
    // Each round makes the image anew with another size under the same path, so the disk has to be
    // scanned again before the question is asked.
    ASSERT_TRUE(disks_.Refresh());
    EXPECT_EQ(disks_.CheckCapacity(0, cpNewStick, branch), c.expected) << c.size << " bytes";
  }
}

TEST_F(DiskManagerTest, CapacityOfAnUnlistedDiskOrForAnotherPurposeIsTooSmall) {
  const std::string image = Image("stick.img");
  test::MakeImage(image, 8 * kGiB);
  test::ScopedDiskSandbox sandbox({{image, true, "Acme Stick"}});
  ASSERT_TRUE(disks_.Refresh());
  const TBranchSizes branch{1024, 300};
  EXPECT_EQ(disks_.CheckCapacity(0, cpNewStick, branch), 0);
  EXPECT_EQ(disks_.CheckCapacity(5, cpNewStick, branch), 3);
  // The same 8 GiB stick gives 0 for cpNewStick, so the 3 comes from the purpose and not from the
  // size. An unlisted disk gets the same 3, which means the code alone does not tell these cases
  // from a stick that is really too small.
  EXPECT_EQ(disks_.CheckCapacity(0, 2, branch), 3);
}

// The UD area is judged by what GetUdSize reports, not by the partition table. 1000 MiB against
// 1024 gives 4 even though the EFI partition has its full 300 MiB. With a big enough UD area the
// EFI partition decides: 294 of 300 MiB is 98 % and still passes, 200 MiB gives 2.
TEST_F(DiskManagerTest, UpgradeCapacity) {
  const TBranchSizes branch{1024, 300};
  const std::string image = Image("stick.img");
  test::ScopedDiskSandbox sandbox({{image, true, "Acme Stick"}});
  const uint32_t mib = kSectorsPerMiB;
  const struct {
    const char* what;
    uint64_t udBytes;  // what the UD tool reports
    std::vector<MbrPart> layout;
    uint8_t expected;
  } cases[] = {
      {"UD area smaller than UDSize", 1000 * kMiB,
       {{0x0C, 1100 * mib, 500 * mib}, {0x0B, 1600 * mib, 300 * mib}}, 4},
      {"EFI partition as big as asked", 1024 * kMiB,
       {{0x0C, 1100 * mib, 500 * mib}, {0x0B, 1600 * mib, 300 * mib}}, 0},
      {"EFI partition of 98 %", 1024 * kMiB,
       {{0x0C, 1100 * mib, 500 * mib}, {0x1B, 1600 * mib, 294 * mib}}, 0},
      {"EFI partition too small, no free space known", 1024 * kMiB,
       {{0x0C, 1100 * mib, 500 * mib}, {0x0B, 1600 * mib, 200 * mib}}, 2},
  };
  for (const auto& c : cases) {
    test::MakeImage(image, 2 * kGiB);
    test::WriteMbr(image, c.layout);
    // The lambda refers to the current row, so it is meant to be called only while cases exists.
    // Each round installs a new one before CheckCapacity asks for the size.
    disks_.Operations.GetUdSize = [&](int) -> Result<uint64_t> { return c.udBytes; };
    ASSERT_TRUE(disks_.Refresh());
    // Refresh lists the disks and this call reads their partitions, so it comes after the scan and
    // before any question about the EFI partition.
    disks_.ReadLayoutsAndMarkNew({});
    EXPECT_EQ(disks_.CheckCapacity(0, cpUpgradeStick, branch), c.expected) << c.what;
  }
}

TEST_F(DiskManagerTest, AStickWithoutReadableUdAreaIsNoneOfOurs) {
  const std::string image = Image("stick.img");
  test::MakeImage(image, 2 * kGiB);
  test::ScopedDiskSandbox sandbox({{image, true, "Acme Stick"}});
  ASSERT_TRUE(disks_.Refresh());
  disks_.Operations.GetUdSize = [](int) -> Result<uint64_t> {
    return MakeError("fb mbr not initialized");
  };
  // A failed UD query gives the same 4 as a UD area that is too small. The difference shows in
  // LastError, which keeps the text of the failure. No layout was read here, since the answer does
  // not get as far as the partitions.
  EXPECT_EQ(disks_.CheckCapacity(0, cpUpgradeStick, TBranchSizes{1024, 300}), 4);
  EXPECT_EQ(disks_.LastError(), "fb mbr not initialized");
}

// Types 0x0B and 0x1B count as FAT32, and the last of them wins: in the first row indexes 0 and 2
// match, so 2 is expected. Without a match the partition at index 1 is taken whatever its type,
// and with fewer than two partitions there is none.
TEST_F(DiskManagerTest, FindEfiPartitionByTypeThenByPosition) {
  const std::string image = Image("stick.img");
  test::ScopedDiskSandbox sandbox({{image, true, "Acme Stick"}});
  const uint32_t mib = kSectorsPerMiB;
  const struct {
    const char* what;
    std::vector<MbrPart> layout;
    int expected;  // partition index, -1 for none
  } cases[] = {
      {"the last FAT32 partition", {{0x0B, mib, mib}, {0x0C, 2 * mib, mib}, {0x1B, 3 * mib, mib},
                                    {0x07, 4 * mib, mib}}, 2},
      {"FAT32 LBA does not count", {{0x0C, mib, mib}, {0x0B, 2 * mib, mib}, {0x0C, 3 * mib, mib}},
       1},
      {"no FAT32: the second partition", {{0x07, mib, mib}, {0x07, 2 * mib, mib},
                                          {0x0C, 3 * mib, mib}}, 1},
      {"one partition only", {{0x07, mib, mib}}, -1},
      {"one FAT32 partition", {{0x0B, mib, mib}}, 0},
      {"no partition", {}, -1},
  };
  for (const auto& c : cases) {
    test::MakeImage(image, 8 * kMiB);
    test::WriteMbr(image, c.layout);
    ASSERT_TRUE(disks_.Refresh());
    disks_.ReadLayoutsAndMarkNew({});
    std::optional<TPartitionInfo> efi = disks_.FindEfiPartition(0);
    EXPECT_EQ(efi ? efi->Index : -1, c.expected) << c.what;
    std::optional<uint64_t> size = disks_.GetEfiSize(0);
    // GetEfiSize must have a value exactly when a partition was found. Every partition in the
    // table is 1 MiB long, so one expected size serves all rows.
    EXPECT_EQ(size.has_value(), c.expected >= 0) << c.what;
    if (size && c.expected >= 0) {
      EXPECT_EQ(*size, kMiB) << c.what;
    }
  }
}

TEST_F(DiskManagerTest, EfiSizeOfFourGibibytesAndMoreIsWhole) {
  // 5 GiB would read as 1 GiB if the size were cut to 32 bits.
  const std::string image = Image("big.img");
  test::MakeImage(image, 8 * kGiB);
  const uint32_t mib = kSectorsPerMiB;
  test::WriteMbr(image, {{0x0C, mib, 1024 * mib}, {0x0B, 1025 * mib, 5120 * mib}});
  test::ScopedDiskSandbox sandbox({{image, true, "Acme Stick"}});
  ASSERT_TRUE(disks_.Refresh());
  disks_.ReadLayoutsAndMarkNew({});
  ASSERT_EQ(disks_.GetEfiSize(0).value_or(0), 5 * kGiB);
  // And the upgrade question sees it as big enough.
  disks_.Operations.GetUdSize = [](int) -> Result<uint64_t> { return 2 * kGiB; };
  // The 4200 MiB asked for lies between the true 5120 MiB and the 1024 MiB that a size cut to 32
  // bits would give, so a cut would change this answer.
  EXPECT_EQ(disks_.CheckCapacity(0, cpUpgradeStick, TBranchSizes{1024, 4200}), 0);
}

TEST_F(DiskManagerTest, FirstPartitionSpaceIsZeroWithoutPartitions) {
  const std::string image = Image("stick.img");
  test::MakeImage(image, 8 * kMiB);
  test::ScopedDiskSandbox sandbox({{image, true, "Acme Stick"}});
  ASSERT_TRUE(disks_.Refresh());
  disks_.ReadLayoutsAndMarkNew({});
  TPartitionSpace space = disks_.GetFirstPartitionSpace(0);
  EXPECT_EQ(space.Used + space.Total + space.Free, 0u);
}

// Disk numbers follow the order of the sandbox entries: the stick is 0, other is 1 and sys is 2.
// The stick also has an active partition and comes first, yet it is passed over because it is
// removable.
TEST_F(DiskManagerTest, BootPartitionIsOnTheBootManagerDiskFirst) {
  const std::string sys = Image("sys.img");
  const std::string other = Image("other.img");
  const std::string stick = Image("stick.img");
  const uint32_t mib = kSectorsPerMiB;
  for (const std::string& image : {sys, other, stick}) test::MakeImage(image, 8 * kMiB);
  test::WriteMbr(other, {{0x07, mib, mib, true}});
  test::WriteMbr(sys, {{0x07, mib, mib}, {0x07, 2 * mib, mib, true}});
  test::WriteMbr(stick, {{0x0C, mib, mib, true}});
  test::ScopedDiskSandbox sandbox(
      {{stick, true, "Acme Stick"}, {other, false, "Acme Other"}, {sys, false, "Acme System"}});
  ASSERT_TRUE(disks_.Refresh());
  disks_.ReadLayoutsAndMarkNew({});

  // Before the BCD reader has marked a disk, any fixed disk's active partition is taken.
  std::optional<TPartitionInfo> boot = disks_.FindBootPartition();
  ASSERT_TRUE(boot);
  EXPECT_EQ(boot->DiskNumber, 1);
  EXPECT_EQ(boot->Index, 0);

  // The images carry MBR tables, so psGpt in the result can only come from this mark and not from
  // the disk itself.
  ASSERT_TRUE(disks_.MarkBootManagerDisk(2, psGpt));
  boot = disks_.FindBootPartition();
  ASSERT_TRUE(boot);
  EXPECT_EQ(boot->DiskNumber, 2);
  EXPECT_EQ(boot->Index, 1);
  EXPECT_EQ(boot->Style, static_cast<uint32_t>(psGpt)) << "the disk's boot style is taken over";
  EXPECT_EQ(disks_.BootDiskNumber(), 2);
  EXPECT_FALSE(disks_.MarkBootManagerDisk(7, psMbr));
}

// The active partition sits at index 0 on disk 0, index 1 on disk 1 and index 2 on disk 2. A wrong
// choice of disk therefore shows in the index too.
TEST_F(DiskManagerTest, BootPartitionPrefersTheDiskRunningTheSystemToOtherFixedDisks) {
  const std::string other = Image("other.img");
  const std::string sys = Image("sys.img");
  const std::string bcd = Image("bcd.img");
  const uint32_t mib = kSectorsPerMiB;
  for (const std::string& image : {other, sys, bcd}) test::MakeImage(image, 8 * kMiB);
  test::WriteMbr(other, {{0x07, mib, mib, true}});
  test::WriteMbr(sys, {{0x07, mib, mib}, {0x0C, 2 * mib, mib, true}});
  test::WriteMbr(bcd, {{0x0C, mib, mib}, {0x0C, 2 * mib, mib}, {0x0C, 3 * mib, mib, true}});
  // The fixed disk with an active partition is listed before the disk that runs the system.
  test::ScopedDiskSandbox sandbox({{other, false, "Acme Other"},
                                   {sys, false, "Acme System", true},
                                   {bcd, false, "Acme Boot"}});
  ASSERT_TRUE(disks_.Refresh());
  disks_.ReadLayoutsAndMarkNew({});
  const struct {
    const char* stage;
    int marked;  // the disk the BCD reader marks first; -1 for none
    int disk;
    int index;
  } stages[] = {
      {"before the BCD reader: the disk running the system", -1, 1, 1},
      {"the BCD reader's disk comes before it", 2, 2, 2},
  };
  for (const auto& st : stages) {
    // A mark is not taken back between the rounds, so the stage without one has to come first in
    // the table.
    if (st.marked >= 0) ASSERT_TRUE(disks_.MarkBootManagerDisk(st.marked, psMbr));
    std::optional<TPartitionInfo> boot = disks_.FindBootPartition();
    ASSERT_TRUE(boot) << st.stage;
    EXPECT_EQ(boot->DiskNumber, st.disk) << st.stage;
    EXPECT_EQ(boot->Index, st.index) << st.stage;
    EXPECT_EQ(disks_.BootDiskNumber(), st.disk) << st.stage;
  }
}

TEST_F(DiskManagerTest, NoBootPartitionOnSticksAlone) {
  const std::string stick = Image("stick.img");
  test::MakeImage(stick, 8 * kMiB);
  test::WriteMbr(stick, {{0x0C, kSectorsPerMiB, kSectorsPerMiB, true}});
  test::ScopedDiskSandbox sandbox({{stick, true, "Acme Stick"}});
  ASSERT_TRUE(disks_.Refresh());
  disks_.ReadLayoutsAndMarkNew({});
  EXPECT_FALSE(disks_.FindBootPartition());
  // No boot disk is reported as -1, because 0 is a valid disk number and here even belongs to the
  // stick.
  EXPECT_EQ(disks_.BootDiskNumber(), -1);
}

// Neither a sandbox nor a scan is needed. The two extremes make the result independent of the
// machine: nothing fits even on a full volume, and no volume has UINT64_MAX free.
TEST_F(DiskManagerTest, FreeSystemSpaceComparesWithTheSystemVolume) {
  EXPECT_TRUE(disks_.HasFreeSystemSpace(0));
  EXPECT_FALSE(disks_.HasFreeSystemSpace(UINT64_MAX));
}

}  // namespace
}  // namespace vk
