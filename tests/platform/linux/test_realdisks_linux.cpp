// The machine's own disks: listed read-only, and the one under the running system is refused for
// writing. Nothing here writes to a real disk: the write-open is expected to fail before any
// byte moves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <string>

#include "platform/FileSystem.h"
#include "platform/PhysicalDisk.h"
#include "platform/Process.h"

namespace vk::platform {
namespace {

// True when the root file system lies on a block device the kernel lists (a disk, a partition,
// a device-mapper or RAID volume), as opposed to an overlay or another file system of a container
// that has no device of its own.
bool RootLiesOnABlockDevice() {
  struct stat root {};
  if (::stat("/", &root) != 0) return false;
  const std::string sys = "/sys/dev/block/" + std::to_string(major(root.st_dev)) + ":" +
                          std::to_string(minor(root.st_dev));
  return DirExists(sys);
}

}  // namespace

TEST(RealDisks, TheSystemDiskIsNeverOpenedForWriting) {
  ASSERT_FALSE(DiskSandboxActive()) << "this test looks at the real disks";
  const DiskDescription* system = nullptr;
  std::vector<DiskDescription> disks = ListPhysicalDisks();
  for (const DiskDescription& d : disks)
    if (d.holdsSystem) system = &d;
  if (system == nullptr) {
    // Only a root without any block device excuses the missing system disk; a root on a block
    // device that the listing does not trace back to its disk is the fault this test guards.
    ASSERT_FALSE(RootLiesOnABlockDevice()) << "the root file system lies on a block device, but "
                                              "no listed disk is marked as holding the system";
    GTEST_SKIP() << "the root file system lies on no block device here";
  }
  EXPECT_FALSE(system->isImage);
  EXPECT_GT(system->size, 0u);
  auto opened = PhysicalDisk::Open(system->number, DiskAccess::ReadWrite);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().code, kErrAccessDenied);
  EXPECT_NE(opened.error().text.find("never written"), std::string::npos);
}

}  // namespace vk::platform
