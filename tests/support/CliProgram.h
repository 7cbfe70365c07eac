// The command-line program velkaro, run as a process by the tests of its commands.
#pragma once

#include <string>
#include <vector>

#include "platform/Process.h"
#include "platform/Result.h"

namespace vk::test {

// Full path of the velkaro program of the same build: the tests live in <build>/tests/, the
// program in <build>/src/.
std::string CliProgram();

// Runs velkaro with the arguments and waits for it; standard output and error come together.
Result<platform::CapturedOutput> RunCli(const std::vector<std::string>& args);

// The output split into lines without their line ends.
std::vector<std::string> OutputLines(const std::string& bytes);

}  // namespace vk::test
