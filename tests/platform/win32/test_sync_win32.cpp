// The single-instance lock as a named mutex.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/Process.h"
#include "platform/Sync.h"

namespace vk::platform {
namespace {

std::string LockName(const char* what) {
  return std::string("VelkaroTest-") + what + "-" + std::to_string(CurrentProcessId());
}

TEST(InstanceLockWin32, SecondHolderSeesTheFirst) {
  const std::string name = LockName("twice");
  auto first = InstanceLock::Acquire(name);
  ASSERT_TRUE(first.ok()) << first.error().text;
  EXPECT_FALSE((*first)->alreadyExisted());
  auto second = InstanceLock::Acquire(name);
  ASSERT_TRUE(second.ok()) << second.error().text;
  EXPECT_TRUE((*second)->alreadyExisted());

  // The mutex is a system object: another program sees it by its name.
  HANDLE seen = OpenMutexW(SYNCHRONIZE, FALSE, std::wstring(name.begin(), name.end()).c_str());
  EXPECT_NE(seen, nullptr);
  if (seen) CloseHandle(seen);
}

TEST(InstanceLockWin32, ReleasedLockCanBeTakenAfresh) {
  const std::string name = LockName("released");
  {
    auto first = InstanceLock::Acquire(name);
    ASSERT_TRUE(first.ok());
  }
  auto again = InstanceLock::Acquire(name);
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE((*again)->alreadyExisted());
}

TEST(InstanceLockWin32, InvalidNameIsAnError) {
  // Backslashes are reserved for the namespace prefixes of kernel object names.
  auto bad = InstanceLock::Acquire("No\\Such\\Namespace");
  ASSERT_FALSE(bad.ok());
  EXPECT_FALSE(bad.error().text.empty());
}

}  // namespace
}  // namespace vk::platform
