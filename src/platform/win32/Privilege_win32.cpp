// Token privileges, the WOW64 file-system redirection and the firmware query behind the UEFI
// test.
#include <windows.h>

#include "platform/Privilege.h"
#include "platform/win32/WinHandle.h"
#include "platform/win32/WinText.h"

namespace vk::platform {
namespace {

// Sets the attributes of one privilege of the process token. AdjustTokenPrivileges succeeds
// even when it assigned nothing; the last error then says ERROR_NOT_ALL_ASSIGNED, so any last
// error other than 0 counts as failure.
Status SetTokenPrivilege(const std::string& name, DWORD attributes) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &raw)) {
    return win::LastWin32Error("cannot open the process token");
  }
  win::UniqueHandle token(raw);
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  if (!LookupPrivilegeValueW(nullptr, win::Widen(name).c_str(), &privileges.Privileges[0].Luid)) {
    return win::LastWin32Error("unknown privilege \"" + name + "\"");
  }
  privileges.Privileges[0].Attributes = attributes;
  SetLastError(ERROR_SUCCESS);
  const BOOL adjusted =
      AdjustTokenPrivileges(token.get(), FALSE, &privileges, sizeof privileges, nullptr, nullptr);
  const DWORD error = GetLastError();
  if (!adjusted || error != ERROR_SUCCESS) {
    return win::Win32Error(
        error == ERROR_SUCCESS ? static_cast<DWORD>(ERROR_NOT_ALL_ASSIGNED) : error,
        "cannot adjust the privilege \"" + name + "\"");
  }
  return Status::Ok();
}

using Wow64Disable = BOOL(WINAPI*)(PVOID*);
using Wow64Revert = BOOL(WINAPI*)(PVOID);

// The one cookie of the process; the pair is not nested and only one thread at a time holds
// redirection off through it.
PVOID g_wow64Cookie = nullptr;

template <class F>
F Kernel32Function(const char* name) {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (!kernel) return nullptr;
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(kernel, name)));
}

bool RunningUnderWow64() {
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

}  // namespace

Status AdjustPrivilege(const std::string& name, bool enable) {
  return SetTokenPrivilege(name, enable ? SE_PRIVILEGE_ENABLED : SE_PRIVILEGE_REMOVED);
}

bool Wow64RedirectionOff() {
  auto disable = Kernel32Function<Wow64Disable>("Wow64DisableWow64FsRedirection");
  if (!disable) return true;  // a system without WOW64 has nothing to turn off
  if (disable(&g_wow64Cookie)) return true;
  // 32-bit Windows exports the function but answers ERROR_INVALID_FUNCTION: nothing redirects.
  return !RunningUnderWow64();
}

bool Wow64RedirectionRevert() {
  auto revert = Kernel32Function<Wow64Revert>("Wow64RevertWow64FsRedirection");
  if (!revert) return true;
  if (revert(g_wow64Cookie)) return true;
  return !RunningUnderWow64();
}

bool FirmwareIsUefi() {
  const std::string privilege = "SeSystemEnvironmentPrivilege";
  if (!SetTokenPrivilege(privilege, SE_PRIVILEGE_ENABLED)) return false;
  // On a legacy BIOS system the firmware-variable interface itself is missing and the query
  // fails with ERROR_INVALID_FUNCTION; on UEFI the made-up variable is merely not found.
  char value[16];
  SetLastError(ERROR_SUCCESS);
  GetFirmwareEnvironmentVariableW(L"", L"{00000000-0000-0000-0000-000000000000}", value,
                                  sizeof value);
  const bool uefi = GetLastError() != ERROR_INVALID_FUNCTION;
  // Disabled, not removed: a later query must be able to enable it again.
  IgnoreFailure(SetTokenPrivilege(privilege, 0),
                "a privilege left enabled belongs to this process only and ends with it");
  return uefi;
}

}  // namespace vk::platform
