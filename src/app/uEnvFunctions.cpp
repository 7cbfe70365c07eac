/*
 * Answers questions about the system the program runs on: whether it is WinPE, whether it booted
 * through UEFI, whether exFAT can be used, and what the system is called. The answers are worked
 * out afresh on each call from the platform layer's system facts, with registry values, PATH and
 * files in the system folder as further evidence; nothing is cached here. The privilege and
 * redirection functions only pass the call on to the platform layer.
 */
#include "uEnvFunctions.h"

#include "platform/FileSystem.h"
#include "platform/Privilege.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/Strings.h"
#include "platform/SystemInfo.h"
#include "uFileFunctions.h"

namespace vk {

using platform::OsFamily;
using platform::RegRoot;

const char* const kMsgExFatUnsupported = "当前操作系统不支持ExFat文件系统。";
const char* const kMsgExFatNeedsPatch = "当前操作系统需要补丁KB955704的支持才能使用ExFat文件系统。";
const char* const kMsgExFatNoTool = "当前系统缺少mkfs.exfat工具，无法使用ExFat文件系统。";

namespace {

const char* const kControlKey = "SYSTEM\\CurrentControlSet\\Control";

// A file in the system folder as the system itself sees it (not the 32-bit redirected view).
bool SystemFileExists(const std::string& relative) {
  std::string sys = platform::CurrentSystemFacts().systemDir;
  // IncludeTrailingDelimiter leaves an empty path empty, so without this test the bare relative
  // name would be looked up in the current directory.
  if (sys.empty()) return false;
  platform::Wow64RedirectionGuard guard;
  return platform::FileExists(IncludeTrailingDelimiter(sys) + relative);
}

std::string FindTool(const std::string& name) {
  std::string path = platform::GetEnv("PATH");
  // The two sbin folders come last, so a tool found through PATH wins. With PATH unset the text
  // starts with ':', and the empty piece this yields is skipped below.
  for (const std::string& dir : Split(path + ":/sbin:/usr/sbin", ':')) {
    if (dir.empty()) continue;
    std::string candidate = dir + "/" + name;
    if (platform::FileExists(candidate)) return candidate;
  }
  return {};
}

}  // namespace

bool IsWinPE() {
  // Where the registry does not exist (Linux) the first three tests do not apply; a value that
  // is merely missing counts as its default, as on Windows.
  auto miniNT = platform::RegKeyExists(RegRoot::LocalMachine, std::string(kControlKey) + "\\MiniNT");
  if (miniNT.ok() && *miniNT) return true;
  auto options = platform::RegReadString(RegRoot::LocalMachine, kControlKey, "SystemStartOptions");
  if (options.ok() && ToLowerAscii(*options).find("minint") != std::string::npos) return true;
  auto installDate = platform::RegReadDword(
      RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "InstallDate");
  if (installDate.ok() && *installDate == 0) return true;
  // A value that is not found counts as 0, the same as the test above. Other errors prove nothing
  // and leave the decision to the file test.
  if (!installDate.ok() && installDate.error().code == kErrFileNotFound) return true;
  return SystemFileExists("WPEInit.exe") && SystemFileExists("WPEUtil.exe");
}

bool IsUefiBoot() { return platform::CurrentSystemFacts().uefiBoot; }

bool ExFatSupported(std::string& message) {
  message.clear();
  platform::SystemFacts f = platform::CurrentSystemFacts();
  if (f.family == OsFamily::Linux) {
    // Linux formats with mkfs.exfat; reading needs the kernel driver or FUSE, which every
    // current desktop has.
    if (!FindTool("mkfs.exfat").empty()) return true;
    message = kMsgExFatNoTool;
    return false;
  }
  if (f.major >= 6) return true;
  // Version 5.1 needs service pack 2, while 5.2 passes with no service pack; 5.0 and 5.1 with
  // service pack 1 fail.
  bool xpSp2OrLater = f.major == 5 && (f.minor > 1 || (f.minor == 1 && f.servicePackMajor >= 2));
  if (!xpSp2OrLater) {
    message = kMsgExFatUnsupported;
    return false;
  }
  if (SystemFileExists(std::string("drivers") + platform::PathDelim() + "exfat.sys")) return true;
  message = kMsgExFatNeedsPatch;
  return false;
}

Status SetPrivilege(const std::string& name, bool enable) {
  return platform::AdjustPrivilege(name, enable);
}

bool DisableWow64Redirection() { return platform::Wow64RedirectionOff(); }
bool RevertWow64Redirection() { return platform::Wow64RedirectionRevert(); }

std::string OSName() {
  platform::SystemFacts f = platform::CurrentSystemFacts();
  if (f.family == OsFamily::Linux) return f.productName.empty() ? "Linux" : f.productName;
  const bool server = f.server;
  // Major and minor are packed into one number, so 6.1 becomes 61. For major 10 the minor is left
  // out and tested inside the case, so 10.1 still ends as "Unknown".
  switch (f.major * 10 + (f.major == 10 ? 0 : f.minor)) {
    case 50:
      return "Windows 2000";
    case 51:
      return "Windows XP";
    case 52:
      return f.serverR2 ? "Windows Server 2003 R2" : "Windows Server 2003";
    case 60:
      return server ? "Windows Server 2008" : "Windows Vista";
    case 61:
      return server ? "Windows Server 2008 R2" : "Windows 7";
    case 62:
      return server ? "Windows Server 2012" : "Windows 8";
    case 63:
      return server ? "Windows Server 2012 R2" : "Windows 8.1";
    case 100:
      if (f.minor == 0) return server ? "Windows Server 2016 Technical Preview" : "Windows 10";
      break;
  }
  return "Unknown";
}

std::string OSShortName() {
  std::string name = platform::CurrentSystemFacts().productName;
  auto removeFirst = [&](const std::string& what) {
    size_t p = FindNoCase(name, what);
    if (p != std::string::npos) name.erase(p, what.size());
  };
  // The longer text has to go first: with "Windows" removed first, "Windows Server 2012 R2" would
  // give "Server" instead of "2012".
  removeFirst("Windows Server");
  removeFirst("Windows");
  name = Trim(name);
  return name.substr(0, name.find(' '));
}

}  // namespace vk
