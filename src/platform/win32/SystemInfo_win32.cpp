// The running Windows system's facts. The version comes from RtlGetVersion because
// GetVersionEx reports the version of the program's manifest, not of the system.
#include <windows.h>

#include "platform/FileSystem.h"
#include "platform/Privilege.h"
#include "platform/Registry.h"
#include "platform/SystemInfo.h"
#include "platform/win32/WinText.h"

namespace vk::platform {
namespace {

using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOEXW*);

// Fills in the version fields together or, if the function is missing or fails, leaves them all at
// their defaults.
void ReadVersion(SystemFacts& facts) {
  OSVERSIONINFOEXW info{};
  // The size tells the system which structure it was given, so it must be set before the call.
  info.dwOSVersionInfoSize = sizeof info;
  // The module is already loaded in every process, and this call adds no reference, so there is
  // nothing to free.
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto rtlGetVersion = ntdll ? reinterpret_cast<RtlGetVersionFn>(
                                   reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                             : nullptr;
  if (!rtlGetVersion || rtlGetVersion(&info) != 0) return;
  facts.major = static_cast<int>(info.dwMajorVersion);
  facts.minor = static_cast<int>(info.dwMinorVersion);
  facts.build = static_cast<int>(info.dwBuildNumber);
  facts.servicePackMajor = info.wServicePackMajor;
  // Domain controllers have a product type of their own, so testing for "not a workstation" counts
  // them as servers too.
  facts.server = info.wProductType != VER_NT_WORKSTATION;
}

CpuArch ArchOf(WORD processorArchitecture) {
  switch (processorArchitecture) {
    case PROCESSOR_ARCHITECTURE_INTEL:
      return CpuArch::X86;
    case PROCESSOR_ARCHITECTURE_AMD64:
      return CpuArch::X64;
    case 12:
      return CpuArch::Arm64;  // PROCESSOR_ARCHITECTURE_ARM64, missing in older headers
    default:
      return CpuArch::Other;
  }
}

}  // namespace

SystemFacts ReadSystemFacts() {
  SystemFacts facts;
  facts.family = OsFamily::Windows;
  ReadVersion(facts);
  facts.serverR2 = GetSystemMetrics(SM_SERVERR2) != 0;
  // Without the 64-bit view, a 32-bit process would be redirected to the separate 32-bit copy of
  // this key. A failed read leaves the name empty.
  facts.productName =
      RegReadString(RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                    "ProductName", RegView::Force64)
          .value_or("");
  SYSTEM_INFO native{};
  // Unlike GetSystemInfo, this reports the real processor to a 32-bit process running under WOW64.
  GetNativeSystemInfo(&native);
  facts.nativeArch = ArchOf(native.wProcessorArchitecture);
  BOOL wow64 = FALSE;
  facts.wow64 = IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
  facts.uefiBoot = FirmwareIsUefi();
  MEMORYSTATUSEX memory{};
  // GlobalMemoryStatusEx fails unless the length is set first; on failure both memory figures keep
  // their defaults.
  memory.dwLength = sizeof memory;
  if (GlobalMemoryStatusEx(&memory)) {
    facts.totalMemory = memory.ullTotalPhys;
    facts.availableMemory = memory.ullAvailPhys;
  }
  facts.windowsDir = WindowsDirectory();
  facts.systemDir = SystemDirectory();
  return facts;
}

}  // namespace vk::platform
