// Facts about the running system. The real facts are read from the system; a test that must
// set one (OS version, UEFI, memory) installs a ScopedSystemFacts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vk::platform {

enum class OsFamily { Windows, Linux };
enum class CpuArch { X86, X64, Arm64, Other };

struct SystemFacts {
  OsFamily family = OsFamily::Windows;
  // Windows version numbers; on Linux the kernel's major and minor.
  int major = 0, minor = 0, build = 0;
  int servicePackMajor = 0;
  bool server = false;         // product type other than workstation
  bool serverR2 = false;       // the R2 system metric (Windows Server 2003 R2)
  std::string productName;     // e.g. "Windows 10 Pro", or Linux's PRETTY_NAME
  CpuArch nativeArch = CpuArch::X86;
  bool wow64 = false;          // a 32-bit process on a 64-bit Windows
  bool uefiBoot = false;
  uint64_t totalMemory = 0;
  uint64_t availableMemory = 0;
  std::string windowsDir;      // ends with the delimiter; empty on Linux
  std::string systemDir;       // ends with the delimiter; empty on Linux
};

// The facts in force: the installed override, or the system's own (memory read fresh).
SystemFacts CurrentSystemFacts();

class ScopedSystemFacts {
 public:
  explicit ScopedSystemFacts(const SystemFacts& facts);
  ~ScopedSystemFacts();
  ScopedSystemFacts(const ScopedSystemFacts&) = delete;
  ScopedSystemFacts& operator=(const ScopedSystemFacts&) = delete;

 private:
  std::optional<SystemFacts> previous_;
};

// The system's own facts, without any override (platform implementation).
SystemFacts ReadSystemFacts();

}  // namespace vk::platform
