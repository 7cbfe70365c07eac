#include <windows.h>

#include "../Console.h"

namespace vk::platform {

void PrepareConsoleOutput() {
  // Only a real console needs the code page; redirected output is passed on byte for byte.
  if (GetConsoleWindow() != nullptr) SetConsoleOutputCP(CP_UTF8);
}

}  // namespace vk::platform
