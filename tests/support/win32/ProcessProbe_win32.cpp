#include "support/ProcessProbe.h"

#include <windows.h>

namespace vk::test {

bool ProcessAlive(uint32_t pid) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  // A process that has ended and whose last handle was closed cannot be opened any more.
  if (!process) return false;
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

}  // namespace vk::test
