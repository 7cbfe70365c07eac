// The Linux build is a command-line program and owns no windows.
#include "../Window.h"

namespace vk::platform {

Status BringToFront(WindowHandle) { return NotOnThisSystem("window management"); }
WindowHandle FirstWindowOfProcess(uint32_t) { return nullptr; }
WindowHandle FindWindowByClass(const std::string&) { return nullptr; }
Status RestoreWindow(WindowHandle) { return NotOnThisSystem("window management"); }
Status SetWindowTitle(WindowHandle, const std::string&) {
  return NotOnThisSystem("window management");
}
std::string WindowTitle(WindowHandle) { return {}; }

}  // namespace vk::platform
