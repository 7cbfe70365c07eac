// The mount table's reader on a small mountinfo text: names the kernel escapes (blanks, tabs,
// backslashes), optional fields before the separator, and lines that are no records.
#include <gtest/gtest.h>

#include "platform/MountTable.h"

namespace vk::platform {
namespace {

// Five records as the kernel writes them, and three lines that must be skipped: a line cut short,
// a line without the separator's two fields after it, and a device number that is no number.
constexpr const char* kMountInfo =
    "21 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
    "35 21 8:17 / /media/my\\040stick rw,nosuid shared:7 master:2 - vfat /dev/sdb1 rw,uid=0\n"
    "36 21 0:45 / /mnt/tab\\011and\\134slash rw - fuseblk /dev/loop\\0403 rw\n"
    "37 21 0:22 / /run rw,nosuid - tmpfs tmpfs rw,size=1024k\n"
    "38 21 7:3 / /mnt/x rw - ntfs3 /dev/loop3 rw\n"
    "39 21 7:4 / /mnt/short\n"
    "40 21 7:5 / /mnt/cut rw - vfat\n"
    "41 21 seven:5 / /mnt/bad rw - vfat /dev/loop5 rw\n";

TEST(MountTable, ParsesRecordsAndUndoesTheEscapes) {
  const std::vector<MountRecord> mounts = ParseMountInfo(kMountInfo);
  struct Expected {
    uint32_t major, minor;
    const char* mountPoint;
    const char* fsType;
    const char* source;
  } expected[] = {
      {259, 2, "/", "ext4", "/dev/nvme0n1p2"},
      {8, 17, "/media/my stick", "vfat", "/dev/sdb1"},
      {0, 45, "/mnt/tab\tand\\slash", "fuseblk", "/dev/loop 3"},
      {0, 22, "/run", "tmpfs", "tmpfs"},
      {7, 3, "/mnt/x", "ntfs3", "/dev/loop3"},
  };
  ASSERT_EQ(mounts.size(), std::size(expected));
  for (size_t i = 0; i < mounts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(mounts[i].major, expected[i].major);
    EXPECT_EQ(mounts[i].minor, expected[i].minor);
    EXPECT_EQ(mounts[i].mountPoint, expected[i].mountPoint);
    EXPECT_EQ(mounts[i].fsType, expected[i].fsType);
    EXPECT_EQ(mounts[i].source, expected[i].source);
  }
}

}  // namespace
}  // namespace vk::platform
