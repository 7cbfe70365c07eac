// The read-only FAT check on volumes made by the project's writer, clean and with one fault each
// written into their tables; the check must find each fault and change no byte.
#include <gtest/gtest.h>

#include "fs/fat/FatCheck.h"
#include "fs/fat/FatVolume.h"
#include "platform/PhysicalDisk.h"
#include "support/TestSupport.h"
#include "support/media/FatCheckFixture.h"
#include "support/media/UdTestSupport.h"

namespace vk::test {

namespace {

using bootmedia::fat::CheckFatVolume;
using bootmedia::fat::FatCheckReport;
using bootmedia::fat::FatChoice;
using bootmedia::fat::FatEntry;
using bootmedia::fat::FatVolume;
using bootmedia::fat::kMaxListedFindings;

std::string FindingLines(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

Result<FatCheckReport> CheckImage(const std::string& image) {
  ScopedDisks disks(image);
  auto disk = platform::PhysicalDisk::Open(0, platform::DiskAccess::Read);
  if (!disk) return disk.error();
  return CheckFatVolume(**disk, 0, kFatCheckImageSize);
}

}  // namespace

TEST(FatCheck, CleanVolumesOfBothTypes) {
  for (FatChoice type : {FatChoice::Fat16, FatChoice::Fat32}) {
    SCOPED_TRACE(type == FatChoice::Fat16 ? "FAT16" : "FAT32");
    auto dir = MakeTempFolder();
    FatCheckFixture fixture = MakeFatCheckFixture(dir / "disk.img", type);
    auto report = CheckImage(fixture.image);
    ASSERT_TRUE(report.ok()) << report.error().text;
    EXPECT_EQ(FindingLines(report->findings), "");
    EXPECT_EQ(report->files, 4u);
    EXPECT_EQ(report->folders, 2u);
    EXPECT_GT(report->usedClusters, 10u);
  }
}

// Each fault of the table is found, named after the file it concerns, and the image is read only.
TEST(FatCheck, FindsEachFaultWithoutWriting) {
  for (FatChoice type : {FatChoice::Fat16, FatChoice::Fat32}) {
    for (const FatFault& fault : FatFaults()) {
      SCOPED_TRACE(std::string(type == FatChoice::Fat16 ? "FAT16 " : "FAT32 ") + fault.name);
      auto dir = MakeTempFolder();
      FatCheckFixture fixture = MakeFatCheckFixture(dir / "disk.img", type);
      fault.apply(fixture);
      // The tables, the folders and every file lie in the image's first megabytes.
      const size_t watched = 4 << 20;
      const std::string before = ReadImage(fixture.image, 0, watched);
      auto report = CheckImage(fixture.image);
      ASSERT_TRUE(report.ok()) << report.error().text;
      const std::string found = FindingLines(report->findings);
      for (const std::string& expected : fault.findings)
        EXPECT_NE(found.find(expected), std::string::npos) << "missing '" << expected << "' in:\n"
                                                            << found;
      EXPECT_TRUE(ReadImage(fixture.image, 0, watched) == before)
          << "the check changed the image";
    }
  }
}

TEST(FatCheck, RefusesWhatIsNoFatVolume) {
  auto dir = MakeTempFolder();
  const std::string image = dir / "disk.img";
  MakeSparseImage(image, kFatCheckImageSize);
  auto report = CheckImage(image);
  ASSERT_FALSE(report.ok());
  EXPECT_NE(report.error().text.find("not a FAT16 or FAT32 file system"), std::string::npos)
      << report.error().text;
}

// A volume with many broken chains lists the first findings and counts the rest.
TEST(FatCheck, ListsTheFirstFindingsAndCountsTheRest) {
  auto dir = MakeTempFolder();
  FatCheckFixture fixture = MakeFatCheckFixture(dir / "disk.img", FatChoice::Fat16);
  const size_t many = kMaxListedFindings + 5;
  std::vector<uint32_t> firstClusters;
  {
    ScopedDisks disks(fixture.image);
    auto disk = platform::PhysicalDisk::Open(0, platform::DiskAccess::ReadWrite);
    ASSERT_TRUE(disk.ok());
    auto volume = FatVolume::Open(**disk, 0, kFatCheckImageSize);
    ASSERT_TRUE(volume.ok());
    for (size_t i = 0; i < many; ++i)
      ASSERT_TRUE((*volume)->AddBytes("many/f" + std::to_string(i) + ".txt", "x").ok());
    auto listing = (*volume)->List("many");
    ASSERT_TRUE(listing.ok());
    for (const FatEntry& e : *listing) firstClusters.push_back(e.firstCluster);
  }
  ASSERT_EQ(firstClusters.size(), many);
  for (uint32_t cluster : firstClusters) SetFatEntry(fixture, cluster, 0);
  auto report = CheckImage(fixture.image);
  ASSERT_TRUE(report.ok()) << report.error().text;
  ASSERT_EQ(report->findings.size(), kMaxListedFindings + 1) << FindingLines(report->findings);
  EXPECT_EQ(report->findings.back(), "… and 5 further findings");
}

}  // namespace vk::test
