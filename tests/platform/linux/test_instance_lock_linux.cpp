#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Process.h"
#include "platform/Sync.h"
#include "support/TestSupport.h"

namespace vk::platform {
namespace {

// Points the lock folder (the user's runtime folder) at a fresh temporary folder for one test.
class InstanceLockFiles : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = GetEnv("XDG_RUNTIME_DIR");
    SetEnv("XDG_RUNTIME_DIR", dir_.path());
  }
  void TearDown() override { SetEnv("XDG_RUNTIME_DIR", saved_); }
  size_t FilesInFolder() const {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) (void)entry, ++n;
    return n;
  }

  TempFolder dir_ = test::MakeTempFolder();
  std::string saved_;
};

TEST_F(InstanceLockFiles, TheHolderRemovesItsFileAndTheNextHolderStartsAfresh) {
  {
    auto holder = InstanceLock::Acquire("VelkaroTest-Files");
    ASSERT_TRUE(holder.ok()) << holder.error().text;
    EXPECT_FALSE((*holder)->alreadyExisted());
    EXPECT_EQ(FilesInFolder(), 1u);
    auto second = InstanceLock::Acquire("VelkaroTest-Files");
    ASSERT_TRUE(second.ok());
    EXPECT_TRUE((*second)->alreadyExisted());
    // The one that found the lock taken holds nothing and must not remove the holder's file.
    second->reset();
    EXPECT_EQ(FilesInFolder(), 1u);
  }
  EXPECT_EQ(FilesInFolder(), 0u);
  auto next = InstanceLock::Acquire("VelkaroTest-Files");
  ASSERT_TRUE(next.ok());
  EXPECT_FALSE((*next)->alreadyExisted());
}

}  // namespace
}  // namespace vk::platform
