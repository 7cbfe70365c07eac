// The console of the command-line program. Its output is UTF-8; on Windows the console is told
// so, since it would otherwise show the bytes in the OEM code page.
#pragma once

namespace vk::platform {

void PrepareConsoleOutput();

}  // namespace vk::platform
