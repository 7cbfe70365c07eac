/*
 * Collects the facts about the running Linux system into one SystemFacts: kernel version and
 * processor from uname, the distribution's name from os-release, memory from sysinfo and
 * /proc/meminfo. Each source is read on its own, so one that fails does not stop the others from
 * being filled in.
 */
#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include "../FileSystem.h"
#include "../Privilege.h"
#include "../Strings.h"
#include "../SystemInfo.h"

namespace vk::platform {

namespace {

// PRETTY_NAME of /etc/os-release, the distribution's own name for itself.
std::string DistributionName() {
  // A file that cannot be read, or that has no PRETTY_NAME line, leads on to the next one.
  for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
    auto text = ReadFileBytes(file);
    if (!text) continue;
    for (const std::string& line : Split(*text, '\n')) {
      if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
      std::string v = Trim(line.substr(12));
      // Cuts one character from each end when the value starts with a quote.
      if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'')) v = v.substr(1, v.size() - 2);
      return v;
    }
  }
  return "Linux";
}

// MemAvailable is the kernel's estimate of what can be given to programs without swapping;
// sysinfo's freeram leaves out the page cache.
uint64_t AvailableMemoryBytes() {
  auto text = ReadFileBytes("/proc/meminfo");
  if (text) {
    for (const std::string& line : Split(*text, '\n')) {
      if (line.rfind("MemAvailable:", 0) != 0) continue;
      std::string v = Trim(line.substr(13));
      // "16384 kB" is cut at the space to 16384 and becomes 16777216 bytes; a line without a
      // usable number is passed over.
      if (auto kb = ParseInt(v.substr(0, v.find(' ')))) return uint64_t(*kb) * 1024;
    }
  }
  struct sysinfo si {};
  // Reached when meminfo gives no figure. The count is in units of mem_unit bytes and is widened
  // before the multiplication so that it cannot overflow 32 bits.
  return ::sysinfo(&si) == 0 ? uint64_t(si.freeram) * si.mem_unit : 0;
}

}  // namespace

SystemFacts ReadSystemFacts() {
  SystemFacts f;
  f.family = OsFamily::Linux;
  utsname u{};
  if (::uname(&u) == 0) {
    // "6.8.0-45-generic" gives major 6 and minor 8; a part that is not a number counts as 0.
    std::vector<std::string> parts = Split(u.release, '.');
    if (!parts.empty()) f.major = static_cast<int>(ParseInt(parts[0]).value_or(0));
    if (parts.size() > 1) f.minor = static_cast<int>(ParseInt(parts[1]).value_or(0));
    std::string machine = u.machine;
    // The last pattern takes i386 to i686 alike.
    f.nativeArch = machine == "x86_64"                     ? CpuArch::X64
                   : (machine == "aarch64")                ? CpuArch::Arm64
                   : (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86")
                       ? CpuArch::X86
                       : CpuArch::Other;
  }
  f.productName = DistributionName();
  f.uefiBoot = FirmwareIsUefi();
  struct sysinfo si {};
  if (::sysinfo(&si) == 0) f.totalMemory = uint64_t(si.totalram) * si.mem_unit;
  f.availableMemory = AvailableMemoryBytes();
  return f;
}

}  // namespace vk::platform
