// TBooticeClass against the project's boot tool on a sandboxed image disk: the entries it moves
// and activates, and the error text with the system's message for the code the tool ends with.
#include <gtest/gtest.h>

#include "tooling/uToolPrograms.h"
#include "disk/DiskToolTestSupport.h"
#include "disk/uBooticeClass.h"
#include "disk/uGDiskClass.h"
#include "disk/uSystemErrorText.h"
#include "platform/PhysicalDisk.h"
#include "platform/Strings.h"
#include "support/TestSupport.h"

namespace vk::test {

TEST(BooticeClass, MovesAndActivatesEntries) {
  DiskToolRig rig(64 * kMiB);
  TGDiskClass gdisk(rig.config());
  ASSERT_TRUE(Succeeded(gdisk.WipeDisk(0)));
  ASSERT_TRUE(Succeeded(gdisk.CreateEfi(0, 16)));
  ASSERT_TRUE(Succeeded(gdisk.CreatePartition(0, 8, 0)));
  ASSERT_TRUE(Succeeded(gdisk.CreatePartition(0, 0, 0)));
  const auto before = rig.Partitions();
  ASSERT_EQ(before.size(), 3u);
  // Slots: the EFI partition, the 8 MiB one, the rest; by start the rest is partition 2.
  EXPECT_EQ(rig.MbrSlot(0).start * 512ull, before[2].StartingOffset);

  TBooticeClass bootice(rig.config());
  ASSERT_TRUE(Succeeded(bootice.SetFirstPartition(0, 2)));
  ASSERT_TRUE(Succeeded(bootice.Activate(0)));
  EXPECT_EQ(rig.MbrSlot(0).start * 512ull, before[1].StartingOffset);
  EXPECT_EQ(rig.MbrSlot(0).boot, 0x80);
  EXPECT_EQ(rig.MbrSlot(2).start * 512ull, before[2].StartingOffset);  // exchanged
  for (int slot : {1, 2, 3}) EXPECT_EQ(rig.MbrSlot(slot).boot, 0) << slot;
  // The partitions themselves did not change.
  const auto after = rig.Partitions();
  ASSERT_EQ(after.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(after[i].PartitionLength, before[i].PartitionLength);

  EXPECT_EQ(FailureText(bootice.SetFirstPartition(0, 7)),
            "Set first partition error: " + SystemErrorText(87) +
                ": BOOTICEx86: error: there is no partition 7");
}

// Image disks have no system volumes, so no drive letter can be given; the tool says so with
// "not available", and the adapter adds the system's text for that code and the tool's words.
TEST(BooticeClass, AssignLetterOnAnImageDiskIsNotAvailable) {
  DiskToolRig rig(32 * kMiB);
  TGDiskClass gdisk(rig.config());
  ASSERT_TRUE(Succeeded(gdisk.WipeDisk(0)));
  ASSERT_TRUE(Succeeded(gdisk.CreatePartition(0, 0, 0)));
  TBooticeClass bootice(rig.config());
  Status assigned = bootice.AssignLetter(0, 0);
  ASSERT_FALSE(assigned.ok());
  EXPECT_EQ(assigned.error().code, 50u);
  EXPECT_TRUE(assigned.error().text.starts_with(
      "Partition assign letter error: " + SystemErrorText(50) + ": BOOTICEx86: error: "))
      << assigned.error().text;
}

// A disk that another program holds: the tool ends with the sharing-violation code.
TEST(BooticeClass, ErrorTextCarriesTheSystemMessage) {
  DiskToolRig rig(32 * kMiB);
  TGDiskClass gdisk(rig.config());
  ASSERT_TRUE(Succeeded(gdisk.WipeDisk(0)));
  ASSERT_TRUE(Succeeded(gdisk.CreatePartition(0, 0, 0)));
  TBooticeClass bootice(rig.config());
  {
    auto held = platform::PhysicalDisk::Open(0, platform::DiskAccess::ReadWrite);
    ASSERT_TRUE(held.ok());
    Status activated = bootice.Activate(0);
    ASSERT_FALSE(activated.ok());
    EXPECT_EQ(activated.error().code, 32u);
    EXPECT_TRUE(activated.error().text.starts_with(
        "Activate partition error: " + SystemErrorText(32) + ": BOOTICEx86: error: "))
        << activated.error().text;
  }
  EXPECT_TRUE(Succeeded(bootice.Activate(0)));

  // Access denied, as a tool reports it, and a failure without a system code.
  rig.UseStub(ToolProgramName("BOOTICEx86"));
  {
    ScopedStub stub(rig.dir / "args.txt", "", 5);
    EXPECT_EQ(FailureText(bootice.Activate(3)), "Activate partition error: " + SystemErrorText(5));
    EXPECT_FALSE(SystemErrorText(5).empty());
    EXPECT_FALSE(bootice.SetFirstPartition(3, 2));
    EXPECT_FALSE(bootice.AssignLetter(3, 1));
    const auto runs = stub.Runs();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0], (std::vector<std::string>{"/device=3", "/partitions", "/activate", "/quiet"}));
    EXPECT_EQ(runs[1],
              (std::vector<std::string>{"/device=3", "/partitions", "/firstpart=2", "/quiet"}));
    EXPECT_EQ(runs[2],
              (std::vector<std::string>{"/device=3:1", "/partitions", "/assign_letter", "/quiet"}));
  }
  ScopedStub stub(rig.dir / "args.txt", "", 1);
  EXPECT_EQ(FailureText(bootice.Activate(0)), "Activate partition error: exit code 1");
}

TEST(BooticeClass, ToolThatFailsVerificationIsNotRun) {
  DiskToolRig rig(8 * kMiB);
  TBooticeClass bootice(rig.config());
  WriteFileOrFail(bootice.ToolPath, "changed");
  EXPECT_EQ(FailureText(bootice.Activate(0)), "File verify error");
}

}  // namespace vk::test
