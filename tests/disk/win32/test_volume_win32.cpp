// Windows behaviour of the partition manager's volumes that Wine can show: the system's volume
// information query, and the honest refusals for image disks, which have no volume devices and
// cannot be given drive letters (Wine's DefineDosDevice would pretend to succeed, so letters
// are never tried for them).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "disk/DiskTestSupport.h"
#include "disk/uPartitionManager.h"
#include "platform/Drives.h"
#include "support/TestSupport.h"

namespace vk {
namespace {

// Gives both image-disk tests a fresh 16 MiB image whose first MBR slot describes one partition.
// It starts at sector 2048, byte 1,048,576, and its 20480 sectors (10 MiB) end at 11 MiB, inside
// the image. No file system is written there.
class ImageDiskOnWindows : public testing::Test {
 protected:
  void SetUp() override {
    image_ = folder_.path() + "disk.img";
    test::MakeImage(image_, 16u << 20);
    std::vector<uint8_t> mbr(512, 0);
    test::PutSlot(mbr, 0, 0x00, 0x07, 2048, 20480);
    test::PutSignature(mbr);
    test::WriteAt(image_, 0, mbr);
  }
  platform::TempFolder folder_ = test::MakeTempFolder();
  std::string image_;
};

TEST_F(ImageDiskOnWindows, GetsNoLetterAndSaysWhy) {
  test::ScopedSandbox sandbox({image_});
  TPartitionManager manager;
  // Must pass before Item(0, 0) is used, since the entry comes from the table read here.
  ASSERT_TRUE(manager.ReadDisk(0).ok()) << manager.LastError();
  TPartitionInfo* e = manager.Item(0, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->DeviceName, "");
  EXPECT_EQ(manager.FindLetter(*e, true), "");
  EXPECT_NE(manager.LastError().find("image disk"), std::string::npos) << manager.LastError();
  EXPECT_EQ(manager.AssignTempLetter(*e), "");
  // A refused assignment must leave no letter recorded in the entry either.
  EXPECT_EQ(e->TempLetter, 0);
  auto path = manager.GetAccessPath(*e, true);
  EXPECT_FALSE(path.ok());
  auto access = manager.OpenVolume(*e, TVolumeNeed::vnPath);
  EXPECT_FALSE(access.ok());
}

TEST_F(ImageDiskOnWindows, FormatAndCheckOtherThanOwnFat32AreRefused) {
  test::ScopedSandbox sandbox({image_});
  TPartitionManager manager;
  ASSERT_TRUE(manager.ReadDisk(0).ok());
  // The first 8 KiB of the partition, taken before the format attempts and compared after them, so
  // a refusal that had already written there would show.
  const std::vector<uint8_t> before = test::ReadAt(image_, 2048u * 512, 8192);
  for (int index : {1, 2}) {
    SCOPED_TRACE(index);
    EXPECT_FALSE(manager.FormatPartitionVolume(*manager.Item(0, 0), index, "DATA").ok());
    EXPECT_NE(manager.LastError().find("not available on this system"), std::string::npos)
        << manager.LastError();
  }
  EXPECT_EQ(test::ReadAt(image_, 2048u * 512, 8192), before);
  EXPECT_FALSE(manager.CheckPartitionVolume(*manager.Item(0, 0)).ok());
  EXPECT_NE(manager.LastError().find("not available on this system"), std::string::npos);
  EXPECT_FALSE(manager.CheckDiskVolumes(0).ok());
}

TEST(VolumeInformationOnWindows, AnswersForADriveAndFailsForAnAbsentOne) {
  const std::vector<std::string> roots = platform::ListDriveRoots();
  ASSERT_FALSE(roots.empty());
  TPartitionManager manager;
  // GetVolumeInfo gets the drive without its backslash here: "C:\" is cut to "C:".
  auto info = manager.GetVolumeInfo(roots.front().substr(0, 2));
  ASSERT_TRUE(info.ok()) << info.error().text;
  EXPECT_FALSE(info->FileSystem.empty());

  std::string absent;
  // Searches from Y down to D and stops at the first letter that is not listed. With C:, Y: and Z:
  // in use, Y is skipped and "X:\" is chosen.
  for (char c = 'Y'; c > 'C' && absent.empty(); --c) {
    const std::string root = std::string(1, c) + ":\\";
    if (std::none_of(roots.begin(), roots.end(), [&](const std::string& r) { return r == root; }))
      absent = root;
  }
  // If D to Y were all taken there would be nothing to ask about, and the test stops here.
  ASSERT_FALSE(absent.empty());
  auto missing = manager.GetVolumeInfo(absent);
  EXPECT_FALSE(missing.ok());
}

}  // namespace
}  // namespace vk
