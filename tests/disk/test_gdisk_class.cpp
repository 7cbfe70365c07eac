// TGDiskClass against the project's disk tool on a sandboxed image disk, and against the
// stand-in tool for the answers the disk tool never gives.
#include <gtest/gtest.h>

#include <functional>

#include "disk/DiskToolTestSupport.h"
#include "tooling/uToolPrograms.h"
#include "disk/uGDiskClass.h"
#include "platform/PhysicalDisk.h"
#include "platform/Strings.h"
#include "support/TestSupport.h"

namespace vk::test {

namespace {
constexpr uint64_t kMiB = 1 << 20;
}

TEST(GDiskClass, PartitionsAnImage) {
  DiskToolRig rig(128 * kMiB);
  TGDiskClass gdisk(rig.config());
  ASSERT_TRUE(gdisk.WipeDisk(0)) << gdisk.LastError;
  ASSERT_TRUE(gdisk.CreateEfi(0, 40)) << gdisk.LastError;
  ASSERT_TRUE(gdisk.CreatePartition(0, 8, 0)) << gdisk.LastError;
  ASSERT_TRUE(gdisk.CreatePartition(0, 0, 0)) << gdisk.LastError;
  auto parts = rig.Partitions();
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].PartitionLength, 8 * kMiB);
  EXPECT_EQ(parts[2].PartitionLength, 40 * kMiB);
  EXPECT_EQ(parts[2].StartingOffset + parts[2].PartitionLength, 128 * kMiB);

  ASSERT_TRUE(gdisk.DeletePartition(0, 0)) << gdisk.LastError;
  parts = rig.Partitions();
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].StartingOffset, 9 * kMiB);
  ASSERT_TRUE(gdisk.DeleteAll(0)) << gdisk.LastError;
  EXPECT_TRUE(rig.Partitions().empty());
}

// Failures: the error text, then the tool's last line.
TEST(GDiskClass, FailuresCarryTheToolsLastLine) {
  DiskToolRig rig(64 * kMiB);
  TGDiskClass gdisk(rig.config());
  ASSERT_TRUE(gdisk.WipeDisk(0)) << gdisk.LastError;
  ASSERT_TRUE(gdisk.CreatePartition(0, 0, 0)) << gdisk.LastError;
  EXPECT_FALSE(gdisk.CreatePartition(0, 8, 0));
  EXPECT_EQ(gdisk.LastError,
            "Partition create error: GDisk32: error: no free space large enough for the partition");
  EXPECT_FALSE(gdisk.CreateEfi(0, 8));
  EXPECT_EQ(gdisk.LastError,
            "EFI partition create error: GDisk32: error: no free space large enough for the partition");
  EXPECT_FALSE(gdisk.WipeDisk(5));
  EXPECT_TRUE(StartsWithNoCase(gdisk.LastError,
                               "Partition initialize error: GDisk32: error: cannot open disk 6"))
      << gdisk.LastError;
  // A partition that is not there is not deleted, and that is a failure.
  EXPECT_FALSE(gdisk.DeletePartition(0, 4));
  EXPECT_EQ(gdisk.LastError, "Partition delete error: GDisk32: error: there is no partition 5");
  EXPECT_FALSE(gdisk.DeleteAll(5));
  EXPECT_TRUE(StartsWithNoCase(gdisk.LastError,
                               "Partition delete error: GDisk32: error: cannot open disk 6"))
      << gdisk.LastError;
}

TEST(GDiskClass, ToolThatFailsVerificationIsNotRun) {
  DiskToolRig rig(16 * kMiB);
  TGDiskClass gdisk(rig.config());
  WriteFileOrFail(gdisk.ToolPath, "changed");
  const std::function<bool()> operations[] = {
      [&] { return gdisk.WipeDisk(0).ok(); },          [&] { return gdisk.CreateEfi(0, 8).ok(); },
      [&] { return gdisk.CreatePartition(0, 0, 2).ok(); }, [&] { return gdisk.DeleteAll(0).ok(); },
      [&] { return gdisk.DeletePartition(0, 0).ok(); },
  };
  for (const auto& run : operations) {
    EXPECT_FALSE(run());
    EXPECT_EQ(gdisk.LastError, "File verify error");
  }
  EXPECT_EQ(ReadAt(rig.image, 510, 2), std::vector<uint8_t>(2, 0));  // nothing was written
}

// The marks are found in any letter case, and the command lines reach the tool as written.
TEST(GDiskClass, MarksInAnyCaseAndCommandLines) {
  DiskToolRig rig(16 * kMiB);
  rig.UseStub(ToolProgramName("GDisk32"));
  TGDiskClass gdisk(rig.config());
  struct Case {
    const char* output;
    std::function<bool()> run;
    bool ok;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"Partition *created* in slot 1", [&] { return gdisk.CreateEfi(1, 40).ok(); }, true,
       {"2", "/y", "/cre", "/pri", "/for", "/q", "/y", "/sz:40", "/v:EFI", "/end"}},
      {"*Created*", [&] { return gdisk.CreatePartition(0, 500, 2).ok(); }, true,
       {"1", "/y", "/cre", "/pri", "/for", "/q", "/y", "/sz:500", "/ntfs"}},
      {"done\n*CREATED*\n", [&] { return gdisk.CreatePartition(0, 0, 1).ok(); }, true,
       {"1", "/y", "/cre", "/pri", "/for", "/q", "/y"}},
      {"created", [&] { return gdisk.CreatePartition(0, 0, 0).ok(); }, false,
       {"1", "/y", "/cre", "/pri", "/for", "/q", "/y"}},
      {"Disk REINITIALISED", [&] { return gdisk.WipeDisk(2).ok(); }, true,
       {"3", "/y", "/mbr", "/wipe", "/p"}},
      {"", [&] { return gdisk.DeleteAll(0).ok(); }, true, {"1", "/y", "/del", "/all"}},
      {"", [&] { return gdisk.DeletePartition(0, 1).ok(); }, true, {"1", "/y", "/del", "/p:2"}},
  };
  for (const Case& c : cases) {
    (void)platform::RemoveFile(rig.dir / "args.txt");
    ScopedStub stub(rig.dir / "args.txt", c.output, 0);
    EXPECT_EQ(c.run(), c.ok) << c.output;
    const auto runs = stub.Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], c.args);
  }
  EXPECT_EQ(gdisk.LastError, "");
  ScopedStub stub(rig.dir / "args2.txt", "first line\nlast line", 0);
  EXPECT_FALSE(gdisk.CreatePartition(0, 0, 0));
  EXPECT_EQ(gdisk.LastError, "Partition create error: last line");
}

}  // namespace vk::test
