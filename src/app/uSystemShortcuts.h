// The shortcuts of a Windows installation: the all-users desktop and start-menu programs
// folders of the running system, or of an offline system seen from WinPE, and the program's
// shortcut in each of them.
#pragma once

#include <string>

#include "platform/Result.h"

namespace vk {

struct TShellFolders {
  std::string commonDesktop;
  std::string commonPrograms;
};

// A folder as an offline system recorded it ("C:\Users\Public\Desktop"), moved onto the drive
// that system's Windows folder has now ("E:\Windows" gives "E:\Users\Public\Desktop"). The value
// is trimmed; the part before its first "\" is replaced by the Windows folder's drive. Empty when
// the value has no "\" or the Windows folder no drive.
std::string RebaseOnDrive(const std::string& value, const std::string& windowsDir);

// The all-users desktop and programs folders of the system in `windowsDir`. Outside WinPE those
// of the running system; inside WinPE they are read from that system's SOFTWARE hive, loaded for
// the moment under HKEY_LOCAL_MACHINE with the system's reg.exe, and moved onto its drive.
Result<TShellFolders> SystemShortcutFolders(const std::string& windowsDir, bool winPE);

}  // namespace vk
