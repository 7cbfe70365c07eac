// The machine's own disks: listed read-only, and the one under the running system is refused for
// writing. Nothing here writes to a real disk: the write-open is expected to fail before any
// byte moves.
#include <gtest/gtest.h>

#include "platform/PhysicalDisk.h"
#include "platform/Process.h"

namespace vk::platform {

TEST(RealDisks, TheSystemDiskIsNeverOpenedForWriting) {
  ASSERT_FALSE(DiskSandboxActive()) << "this test looks at the real disks";
  const DiskDescription* system = nullptr;
  std::vector<DiskDescription> disks = ListPhysicalDisks();
  for (const DiskDescription& d : disks)
    if (d.holdsSystem) system = &d;
  if (system == nullptr) GTEST_SKIP() << "the root file system lies on no block disk here";
  EXPECT_FALSE(system->isImage);
  EXPECT_GT(system->size, 0u);
  auto opened = PhysicalDisk::Open(system->number, DiskAccess::ReadWrite);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().code, kErrAccessDenied);
  EXPECT_NE(opened.error().text.find("never written"), std::string::npos);
}

}  // namespace vk::platform
