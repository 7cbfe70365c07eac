// Token privileges, the firmware query and the WOW64 redirection.
#include <gtest/gtest.h>
#include <windows.h>

#include "WinTestSupport.h"
#include "platform/FileSystem.h"
#include "platform/Privilege.h"
#include "platform/SystemInfo.h"

namespace vk::platform {
namespace {

bool PrivilegeEnabled(const wchar_t* name) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  LUID luid{};
  LookupPrivilegeValueW(nullptr, name, &luid);
  PRIVILEGE_SET set{1, PRIVILEGE_SET_ALL_NECESSARY, {{luid, 0}}};
  BOOL enabled = FALSE;
  PrivilegeCheck(token, &set, &enabled);
  CloseHandle(token);
  return enabled != FALSE;
}

TEST(PrivilegeWin32, UnknownPrivilegeIsAnErrorWithTheSystemText) {
  Status s = AdjustPrivilege("SeNoSuchThingPrivilege", true);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().code, static_cast<uint32_t>(ERROR_NO_SUCH_PRIVILEGE));
  EXPECT_NE(s.error().text.find("SeNoSuchThingPrivilege"), std::string::npos) << s.error().text;
}

TEST(PrivilegeWin32, EnablingAHeldPrivilegeTakesEffect) {
  Status s = AdjustPrivilege("SeShutdownPrivilege", true);
  ASSERT_TRUE(s.ok()) << s.error().text;
  EXPECT_TRUE(PrivilegeEnabled(L"SeShutdownPrivilege"));
}

// Removing takes the privilege out of the token for good: it cannot be enabled again.
TEST(PrivilegeWin32, RemovedPrivilegeCannotBeEnabledAgain) {
  ASSERT_TRUE(AdjustPrivilege("SeRemoteShutdownPrivilege", true).ok());
  Status removed = AdjustPrivilege("SeRemoteShutdownPrivilege", false);
  ASSERT_TRUE(removed.ok()) << removed.error().text;
  EXPECT_FALSE(PrivilegeEnabled(L"SeRemoteShutdownPrivilege"));
  Status again = AdjustPrivilege("SeRemoteShutdownPrivilege", true);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().code, static_cast<uint32_t>(ERROR_NOT_ALL_ASSIGNED));
  EXPECT_FALSE(again.error().text.empty());
}

TEST(PrivilegeWin32, FirmwareQueryLeavesThePrivilegeDisabled) {
  const bool uefi = FirmwareIsUefi();
  if (test::RunningUnderWine()) {
    // Wine answers the firmware query with ERROR_INVALID_FUNCTION, as a BIOS system does.
    EXPECT_FALSE(uefi);
  }
  EXPECT_EQ(FirmwareIsUefi(), uefi) << "the answer changed on a second query";
  EXPECT_FALSE(PrivilegeEnabled(L"SeSystemEnvironmentPrivilege"));
}

// The machine type in the PE header of a system DLL tells which system folder was read.
WORD MachineOf(const std::string& file) {
  auto bytes = ReadFileBytes(file);
  if (!bytes || bytes->size() < 0x40) return 0;
  uint32_t pe = 0;
  memcpy(&pe, bytes->data() + 0x3C, 4);
  if (pe + 6 > bytes->size() || bytes->compare(pe, 4, std::string("PE\0\0", 4)) != 0) return 0;
  WORD machine = 0;
  memcpy(&machine, bytes->data() + pe + 4, 2);
  return machine;
}

TEST(PrivilegeWin32, RedirectionGuardShowsTheNativeSystemFolder) {
  const std::string kernel = SystemDirectory() + "kernel32.dll";
  if (!ReadSystemFacts().wow64) {
    // Without WOW64 there is nothing to redirect: the calls succeed and change nothing.
    const WORD before = MachineOf(kernel);
    {
      Wow64RedirectionGuard guard;
      EXPECT_EQ(MachineOf(kernel), before);
    }
    EXPECT_NE(before, 0);
    return;
  }
  EXPECT_EQ(MachineOf(kernel), IMAGE_FILE_MACHINE_I386);
  {
    Wow64RedirectionGuard guard;
    EXPECT_EQ(MachineOf(kernel), IMAGE_FILE_MACHINE_AMD64);
  }
  EXPECT_EQ(MachineOf(kernel), IMAGE_FILE_MACHINE_I386) << "redirection was not restored";
}

}  // namespace
}  // namespace vk::platform
