// The partitioning of a stick with the disk tool first, run through the three adapters on an
// image disk as the stick build runs it: wipe, EFI partition at the end, a partition that keeps
// the UD area's room, the data partition, data partition made the first entry and active, the
// keeping partition deleted. The result is the layout every later step relies on.
#include <gtest/gtest.h>

#include "fs/fat/FatVolume.h"
#include "disk/DiskToolTestSupport.h"
#include "disk/uBooticeClass.h"
#include "disk/uGDiskClass.h"
#include "disk/uPartAssistClass.h"
#include "platform/PhysicalDisk.h"
#include "support/TestSupport.h"

namespace vk::test {

TEST(StickPartitioning, DiskToolFirstLeavesDataThenEfi) {
  constexpr int kUdSizeMb = 24, kEfiSizeMb = 40;
  DiskToolRig rig(200 * kMiB);
  TGDiskClass gdisk(rig.config());
  TBooticeClass bootice(rig.config());
  TPartAssistClass pa(rig.config());

  ASSERT_TRUE(Succeeded(gdisk.WipeDisk(0)));
  ASSERT_TRUE(Succeeded(gdisk.CreateEfi(0, kEfiSizeMb)));
  ASSERT_TRUE(Succeeded(gdisk.CreatePartition(0, kUdSizeMb, 0)));
  ASSERT_TRUE(Succeeded(gdisk.CreatePartition(0, 0, 0)));
  ASSERT_TRUE(Succeeded(bootice.SetFirstPartition(0, 2)));
  ASSERT_TRUE(Succeeded(bootice.Activate(0)));
  ASSERT_TRUE(Succeeded(gdisk.DeletePartition(0, 0)));
  // The data partition of an image has no drive letter, and none can be given to it here.
  Result<bool> marked = pa.ReadFirstPartitionMark(0);
  EXPECT_TRUE(marked.value_or(false)) << FailureText(marked);

  const auto parts = rig.Partitions();
  ASSERT_EQ(parts.size(), 2u);
  // Index 0: the data partition, after the room kept for the UD area, in the first entry, active.
  EXPECT_EQ(parts[0].StartingOffset, (1 + kUdSizeMb) * kMiB);
  EXPECT_EQ(parts[0].Mbr.PartitionType, 0x0C);
  EXPECT_TRUE(parts[0].Mbr.BootIndicator);
  EXPECT_EQ(uint64_t{rig.MbrSlot(0).start} * 512, parts[0].StartingOffset);
  // Index 1: the EFI partition at the end of the disk, FAT labelled "EFI".
  EXPECT_EQ(parts[1].PartitionLength, kEfiSizeMb * kMiB);
  EXPECT_EQ(parts[1].StartingOffset + parts[1].PartitionLength, 200 * kMiB);
  EXPECT_EQ(parts[0].StartingOffset + parts[0].PartitionLength, parts[1].StartingOffset);
  EXPECT_FALSE(parts[1].Mbr.BootIndicator);
  // Nothing lies in the UD area's room any more.
  for (int slot = 0; slot < 4; ++slot) {
    const auto s = rig.MbrSlot(slot);
    if (s.count != 0) {
      EXPECT_GE(uint64_t{s.start} * 512, (1 + kUdSizeMb) * kMiB) << slot;
    }
  }
  auto disk = platform::PhysicalDisk::Open(0, platform::DiskAccess::Read);
  ASSERT_TRUE(disk.ok());
  for (size_t i = 0; i < 2; ++i) {
    auto fat = bootmedia::fat::FatVolume::Open(**disk, parts[i].StartingOffset,
                                               parts[i].PartitionLength);
    ASSERT_TRUE(fat.ok()) << i << ": " << fat.error().text;
    if (i == 1) {
      EXPECT_EQ(std::string((*fat)->layout().label.data(), 3), "EFI");
    }
  }
}

}  // namespace vk::test
