// The physical drives of the machine, described and opened without writing anything.
#include <gtest/gtest.h>
#include <windows.h>

#include "WinTestSupport.h"
#include "platform/internal/RealDisks.h"

namespace vk::platform::internal {
namespace {

TEST(RealDisksWin32, NumbersOutsideTheRangeAreErrors) {
  for (int number : {-1, 16, 1000}) {
    auto d = DescribeRealDisk(number);
    ASSERT_FALSE(d.ok()) << number;
    EXPECT_EQ(d.error().code, kErrInvalidParameter) << number;
    EXPECT_FALSE(OpenRealDisk(number, DiskAccess::Read).ok()) << number;
  }
}

TEST(RealDisksWin32, ListedDisksAreDescribedConsistently) {
  for (const DiskDescription& d : ListRealDisks()) {
    EXPECT_EQ(d.devicePath, "\\\\.\\PhysicalDrive" + std::to_string(d.number));
    EXPECT_GT(d.size, 0u) << d.devicePath;
    EXPECT_GE(d.sectorSize, 512u) << d.devicePath;
    EXPECT_EQ(d.sectorSize & (d.sectorSize - 1), 0u) << "not a power of two: " << d.sectorSize;
    EXPECT_FALSE(d.isImage);
    auto again = DescribeRealDisk(d.number);
    ASSERT_TRUE(again.ok()) << again.error().text;
    EXPECT_EQ(again->size, d.size);
  }
}

// Wine presents a drive it cannot read. The read must fail with an error, not crash and not
// pretend to have read zeros.
TEST(RealDisksWin32, UnreadableDriveUnderWineFailsHonestly) {
  if (!test::RunningUnderWine()) GTEST_SKIP() << "only Wine's drive is known to be unreadable";
  auto disks = ListRealDisks();
  if (disks.empty()) GTEST_SKIP() << "this Wine presents no physical drive";
  auto disk = OpenRealDisk(disks.front().number, DiskAccess::Read);
  if (!disk.ok()) {
    EXPECT_FALSE(disk.error().text.empty());
    return;
  }
  char sector[700];  // deliberately not a whole sector
  Status read = (*disk)->Read(100, sector, sizeof sector);
  ASSERT_FALSE(read.ok());
  EXPECT_FALSE(read.error().text.empty());
}

}  // namespace
}  // namespace vk::platform::internal
