// How the test child starts a copy of itself, which the tests of process trees use as the
// grandchild that a time-out or a cancel must end too.
#pragma once

#include <string>
#include <vector>

// Starts this program again with `args` (without the program itself) and does not wait for it.
// The copy inherits the standard handles, as a tool's helper program would. False when it cannot
// be started.
bool StartCopyOfSelf(const std::vector<std::string>& args);
