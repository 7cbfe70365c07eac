// Shell links are a Windows notion; Linux desktops use .desktop files, which the program does not
// write (see docs/platform.md).
#include "../Shortcut.h"

namespace vk::platform {

Result<std::string> ReadShortcutTarget(const std::string&) {
  return NotOnThisSystem("shell links (.lnk)");
}
Status WriteShortcut(const std::string&, const ShortcutSpec&) {
  return NotOnThisSystem("shell links (.lnk)");
}

}  // namespace vk::platform
