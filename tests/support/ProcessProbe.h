// Asks the system whether a process still exists, so that tests of process termination can check
// the outcome itself instead of sleeping and looking for a late side effect.
#pragma once

#include <cstdint>

namespace vk::test {

// True while a process with this id exists and has not ended (on Linux a zombie counts as ended).
bool ProcessAlive(uint32_t pid);

}  // namespace vk::test
