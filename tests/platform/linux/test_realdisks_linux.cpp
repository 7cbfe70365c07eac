// The machine's own disks: listed read-only, and the one under the running system is refused for
// writing. Nothing here writes to a real disk: the write-open is expected to fail before any
// byte moves. The same checks run on a sandbox image of the class system, so that they run on
// machines whose root lies on no block device too.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <string>

#include "platform/DiskSandbox.h"
#include "platform/FileSystem.h"
#include "platform/PhysicalDisk.h"
#include "platform/Process.h"
#include "platform/RawFile.h"
#include "support/TestSupport.h"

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

// The disk marked as holding the system among the listed ones, or null.
const DiskDescription* SystemDiskOf(const std::vector<DiskDescription>& disks) {
  for (const DiskDescription& d : disks)
    if (d.holdsSystem) return &d;
  return nullptr;
}

void ExpectNeverOpenedForWriting(const DiskDescription& system) {
  EXPECT_GT(system.size, 0u);
  EXPECT_FALSE(system.removable);
  auto opened = PhysicalDisk::Open(system.number, DiskAccess::ReadWrite);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().code, kErrAccessDenied);
  EXPECT_NE(opened.error().text.find("never written"), std::string::npos);
}

}  // namespace

TEST(RealDisks, TheSystemDiskIsNeverOpenedForWriting) {
  ASSERT_FALSE(DiskSandboxActive()) << "this test looks at the real disks";
  std::vector<DiskDescription> disks = ListPhysicalDisks();
  const DiskDescription* system = SystemDiskOf(disks);
  // A disk is marked exactly when the root lies on a block device: a root there that the listing
  // does not trace back to its disk is the fault this test guards, and so is a disk marked under
  // a root that has no device at all (a container's overlay). In the second case the checks of a
  // marked disk run on the image of the next test.
  const bool rootOnDevice = RootLiesOnABlockDevice();
  ASSERT_EQ(system != nullptr, rootOnDevice)
      << (rootOnDevice ? "the root file system lies on a block device, but no listed disk is "
                         "marked as holding the system"
                       : "a disk is marked as holding the system, but the root file system lies "
                         "on no block device");
  if (system == nullptr) return;
  EXPECT_FALSE(system->isImage);
  ExpectNeverOpenedForWriting(*system);
}

TEST(RealDisks, ASystemImageIsMarkedAndNeverOpenedForWriting) {
  auto folder = test::MakeTempFolder();
  for (const char* name : {"stick.img", "sys.img"}) {
    auto f = RawFile::Open(folder / name, RawFile::Mode::CreateReadWrite);
    ASSERT_TRUE(f.ok()) << f.error().text;
    ASSERT_TRUE((*f)->SetSize(4 << 20).ok());
  }
  // The real disks' test above must find no sandbox, whatever happens here.
  struct Restore {
    std::string previous = GetEnv(kSandboxVariable);
    ~Restore() { SetEnv(kSandboxVariable, previous); }
  } restore;
  SetEnv(kSandboxVariable,
         folder / "stick.img|removable|Acme Stick;" + folder / "sys.img|system|Acme Disk");
  std::vector<DiskDescription> disks = ListPhysicalDisks();
  const DiskDescription* system = SystemDiskOf(disks);
  ASSERT_NE(system, nullptr) << "the image of the class system is not marked";
  EXPECT_EQ(system->number, 1);
  EXPECT_TRUE(system->isImage);
  ExpectNeverOpenedForWriting(*system);
  EXPECT_TRUE(PhysicalDisk::Open(0, DiskAccess::ReadWrite).ok()) << "the stick beside it is writable";
}

}  // namespace vk::platform
