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

TEST(GDiskClass, PartitionsAnImage) {
  DiskToolRig rig(128 * kMiB);
  TGDiskClass gdisk(rig.config());
  ASSERT_TRUE(Succeeded(gdisk.WipeDisk(0)));
  ASSERT_TRUE(Succeeded(gdisk.CreateEfi(0, 40)));
  ASSERT_TRUE(Succeeded(gdisk.CreatePartition(0, 8, 0)));
  ASSERT_TRUE(Succeeded(gdisk.CreatePartition(0, 0, 0)));
  auto parts = rig.Partitions();
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].PartitionLength, 8 * kMiB);
  // The EFI partition was created first but is listed last, since it sits at the end of the disk,
  // from 88 to 128 MiB. Size 0 gave the second data partition the space left in between.
  EXPECT_EQ(parts[2].PartitionLength, 40 * kMiB);
  EXPECT_EQ(parts[2].StartingOffset + parts[2].PartitionLength, 128 * kMiB);

  ASSERT_TRUE(Succeeded(gdisk.DeletePartition(0, 0)));
  parts = rig.Partitions();
  ASSERT_EQ(parts.size(), 2u);
  // With the 8 MiB partition gone, the list starts with the one behind it, at 1 + 8 = 9 MiB.
  EXPECT_EQ(parts[0].StartingOffset, 9 * kMiB);
  ASSERT_TRUE(Succeeded(gdisk.DeleteAll(0)));
  EXPECT_TRUE(rig.Partitions().empty());
}

// Failures: the error text, then the tool's last line.
TEST(GDiskClass, FailuresCarryTheToolsLastLine) {
  DiskToolRig rig(64 * kMiB);
  TGDiskClass gdisk(rig.config());
  ASSERT_TRUE(Succeeded(gdisk.WipeDisk(0)));
  // Size 0 uses up the free space, which makes the two creations below fail.
  ASSERT_TRUE(Succeeded(gdisk.CreatePartition(0, 0, 0)));
  EXPECT_EQ(FailureText(gdisk.CreatePartition(0, 8, 0)),
            "Partition create error: GDisk32: error: no free space large enough for the partition");
  EXPECT_EQ(
      FailureText(gdisk.CreateEfi(0, 8)),
      "EFI partition create error: GDisk32: error: no free space large enough for the partition");
  const std::string notWiped = FailureText(gdisk.WipeDisk(5));
  EXPECT_TRUE(
      StartsWithNoCase(notWiped, "Partition initialize error: GDisk32: error: cannot open disk 6"))
      << notWiped;
  // A partition that is not there is not deleted, and that is a failure.
  EXPECT_EQ(FailureText(gdisk.DeletePartition(0, 4)),
            "Partition delete error: GDisk32: error: there is no partition 5");
  const std::string notDeleted = FailureText(gdisk.DeleteAll(5));
  EXPECT_TRUE(
      StartsWithNoCase(notDeleted, "Partition delete error: GDisk32: error: cannot open disk 6"))
      << notDeleted;
}

TEST(GDiskClass, ToolThatFailsVerificationIsNotRun) {
  DiskToolRig rig(16 * kMiB);
  TGDiskClass gdisk(rig.config());
  // The changed content no longer passes verification, so each operation must stop there.
  WriteFileOrFail(gdisk.ToolPath, "changed");
  const std::function<Status()> operations[] = {
      [&] { return gdisk.WipeDisk(0); },          [&] { return gdisk.CreateEfi(0, 8); },
      [&] { return gdisk.CreatePartition(0, 0, 2); }, [&] { return gdisk.DeleteAll(0); },
      [&] { return gdisk.DeletePartition(0, 0); },
  };
  for (const auto& run : operations) {
    // No tool line follows the text, because no tool ran.
    EXPECT_EQ(FailureText(run()), "File verify error");
  }
  // Bytes 510 and 511 would hold the boot sector's signature if a partition table had been
  // written.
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
  // Creating needs the word with its asterisks: plain "created" fails even with exit code 0. The
  // two deletions succeed on empty output. Size 0 leaves out /sz, and only file system 2 adds
  // /ntfs.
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
    // The old argument file is removed first, so Runs() holds this round's call alone.
    ScopedStub stub(rig.dir / "args.txt", c.output, 0);
    EXPECT_EQ(c.run(), c.ok) << c.output;
    const auto runs = stub.Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], c.args);
  }
  // Neither line has the mark, so the creation fails, and only the last line reaches the error
  // text.
  ScopedStub stub(rig.dir / "args2.txt", "first line\nlast line", 0);
  EXPECT_EQ(FailureText(gdisk.CreatePartition(0, 0, 0)), "Partition create error: last line");
}

}  // namespace vk::test
