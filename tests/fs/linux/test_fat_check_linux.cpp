// The FAT check against tools that share no code with it: volumes made and filled by mkfs.fat and
// mtools read as clean, and every fault it finds in the project's own volumes is one fsck.fat
// finds as well.
#include <gtest/gtest.h>

#include "fs/fat/FatCheck.h"
#include "platform/PhysicalDisk.h"
#include "platform/Process.h"
#include "support/TestSupport.h"
#include "support/media/FatCheckFixture.h"
#include "support/media/UdTestSupport.h"

namespace vk::test {

namespace {

// The volume must start at byte 0 of the image, with no partition table before it. The disk closes
// before `disks` goes, as locals end in reverse order.
Result<bootmedia::fat::FatCheckReport> CheckWholeImage(const std::string& image) {
  ScopedDisks disks(image);
  auto disk = platform::PhysicalDisk::Open(0, platform::DiskAccess::Read);
  if (!disk) return disk.error();
  return bootmedia::fat::CheckFatVolume(**disk, 0, kFatCheckImageSize);
}

// With -n fsck.fat only reports and writes nothing, so the image stays as it was; the exit code
// tells whether it found errors.
ToolRun SystemCheck(const std::string& image) {
  return RunCommand("fsck.fat -n " + platform::QuoteArgument(image));
}

}  // namespace

TEST(FatCheckAgainstSystemTools, VolumesOfMkfsAndMtoolsAreClean) {
  // Cluster sizes that give each type a cluster count of its own range in 64 MiB.
  for (auto [fatSize, sectorsPerCluster] : {std::pair{"16", "4"}, std::pair{"32", "1"}}) {
    // 64 MiB are 131072 sectors: four to a cluster give at most 32768 clusters, within FAT16's
    // range, and one to a cluster gives well over the 65525 where FAT32 begins.
    SCOPED_TRACE(std::string("FAT") + fatSize);
    auto dir = MakeTempFolder();
    const std::string image = dir / "disk.img";
    MakeSparseImage(image, kFatCheckImageSize);
    const std::string quoted = platform::QuoteArgument(image);
    // Long enough for a chain of many clusters: 70000 bytes take 35 clusters of 2048 bytes or 137
    // of 512.
    WriteFileOrFail(dir / "notes.txt", std::string(70000, 'n'));
    const std::string mtools = "env MTOOLS_SKIP_CHECK=1 LC_ALL=C.UTF-8 ";
    // The order matters: the file system must exist before mmd, and the nested folders before
    // mcopy fills the deepest but one. One file needs long-name entries, the other fits a short
    // name.
    for (const std::string& command :
         {"mkfs.fat -F " + std::string(fatSize) + " -s " + sectorsPerCluster + " " + quoted,
          mtools + "mmd -i " + quoted + " ::/Tools ::/Tools/Deep ::/Tools/Deep/Deeper",
          mtools + "mcopy -i " + quoted + " " + platform::QuoteArgument(dir / "notes.txt") +
              " " + platform::QuoteArgument("::/Tools/Deep/A rather long file name.txt"),
          mtools + "mcopy -i " + quoted + " " + platform::QuoteArgument(dir / "notes.txt") +
              " ::/README.TXT"}) {
      ToolRun run = RunCommand(command);
      ASSERT_EQ(run.exitCode, 0u) << command << "\n" << run.output;
    }
    // fsck.fat judges the volume first, so a finding of the project's check after this is a
    // disagreement between the two.
    ToolRun system = SystemCheck(image);
    ASSERT_EQ(system.exitCode, 0u) << system.output;
    auto report = CheckWholeImage(image);
    ASSERT_TRUE(report.ok()) << report.error().text;
    // Joined into one string so that a failure prints every finding at once.
    std::string found;
    for (const std::string& line : report->findings) found += line + "\n";
    EXPECT_EQ(found, "");
    EXPECT_EQ(report->files, 2u);
    // Tools, Deep and Deeper; the root folder is not counted.
    EXPECT_EQ(report->folders, 3u);
  }
}

TEST(FatCheckAgainstSystemTools, FsckFindsTheSameFaults) {
  for (bootmedia::fat::FatChoice type :
       {bootmedia::fat::FatChoice::Fat16, bootmedia::fat::FatChoice::Fat32}) {
    auto dir = MakeTempFolder();
    // The unharmed fixture must pass fsck.fat, or a failing exit code further down would prove
    // nothing about the fault.
    FatCheckFixture clean = MakeFatCheckFixture(dir / "clean.img", type);
    ToolRun cleanRun = SystemCheck(clean.image);
    EXPECT_EQ(cleanRun.exitCode, 0u) << cleanRun.output;
    for (const FatFault& fault : FatFaults()) {
      SCOPED_TRACE(std::string(type == bootmedia::fat::FatChoice::Fat16 ? "FAT16 " : "FAT32 ") +
                   fault.name);
      // Made afresh for each fault, so that faults do not add up and hide one that goes unnoticed.
      FatCheckFixture fixture = MakeFatCheckFixture(dir / "faulty.img", type);
      fault.apply(fixture);
      auto report = CheckWholeImage(fixture.image);
      // A fault has to come back as findings in a report, not as an error that stops the check.
      ASSERT_TRUE(report.ok()) << report.error().text;
      EXPECT_FALSE(report->findings.empty());
      ToolRun run = SystemCheck(fixture.image);
      // Only that both sides object is compared, not which fault each one names.
      EXPECT_NE(run.exitCode, 0u) << run.output;
    }
  }
}

}  // namespace vk::test
