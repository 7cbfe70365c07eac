// Top-level windows of other processes (second-instance handling). The Linux build has no
// windows of its own: an honest failure.
#pragma once

#include <cstdint>
#include <string>

#include "Result.h"

namespace vk::platform {

using WindowHandle = void*;

Status BringToFront(WindowHandle window);
// The first visible and enabled top-level window of the process; null for process id 0.
WindowHandle FirstWindowOfProcess(uint32_t processId);
// A top-level window by its class name; null when none.
WindowHandle FindWindowByClass(const std::string& className);
Status RestoreWindow(WindowHandle window);
// Sets the title of a window (of this or another process). Fails for a window that is gone.
Status SetWindowTitle(WindowHandle window, const std::string& title);
// The title of a window; empty when it has none or is gone.
std::string WindowTitle(WindowHandle window);

}  // namespace vk::platform
