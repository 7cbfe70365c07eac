// The Linux listener: which udev events of block devices it turns into which events, and that it
// can listen on this machine. Plugging real devices is not something a test may do, so the
// events themselves are classified from their udev fields.
#include <gtest/gtest.h>

#include "disk/DiskManagerTestSupport.h"
#include "disk/linux/uUdevEvents.h"
#include "disk/uDiskNotifier.h"

namespace vk {
namespace {

using internal::ClassifyUdevEvent;
using internal::TUdevEventKind;

TEST(UdevEvents, WholeDisksAreDevicesAndPartitionsVolumes) {
  const struct {
    const char* action;
    const char* devtype;
    const char* sysname;
    TUdevEventKind expected;
  } cases[] = {
      {"add", "disk", "sdb", TUdevEventKind::DeviceArrived},
      {"remove", "disk", "sdb", TUdevEventKind::DeviceRemoved},
      {"add", "partition", "sdb1", TUdevEventKind::VolumeArrived},
      {"remove", "partition", "mmcblk0p1", TUdevEventKind::VolumeRemoved},
      {"add", "disk", "nvme1n1", TUdevEventKind::DeviceArrived},
      {"change", "disk", "sdb", TUdevEventKind::None},
      {"bind", "disk", "sdb", TUdevEventKind::None},
      // Devices the disk list never shows: the volume access's own loop devices among them.
      {"add", "disk", "loop3", TUdevEventKind::None},
      {"add", "partition", "loop3p1", TUdevEventKind::None},
      {"add", "disk", "dm-0", TUdevEventKind::None},
      {"add", "disk", "sr0", TUdevEventKind::None},
      {"add", "disk", "zram0", TUdevEventKind::None},
      {"add", "", "sdc", TUdevEventKind::None},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ClassifyUdevEvent(c.action, c.devtype, c.sysname), c.expected)
        << c.action << " " << c.devtype << " " << c.sysname;
}

TEST(UdevListener, StartsAndStops) {
  // Outside the sandbox the notifier listens to udev; setting up the monitor and ending its
  // thread again must work on any Linux machine with a kernel that has netlink.
  test::ScopedDiskSandbox noSandbox({});
  TDiskNotifier notifier;
  Status s = notifier.Start();
  ASSERT_TRUE(s.ok()) << s.error().text;
  EXPECT_TRUE(notifier.Running());
  notifier.Stop();
  EXPECT_FALSE(notifier.Running());
}

}  // namespace
}  // namespace vk
