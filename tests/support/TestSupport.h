// Helpers shared by the test programs.
#pragma once

#include <string>

#include "platform/FileSystem.h"

namespace vk::test {

// The folder of the running test program, ending with the delimiter.
std::string ProgramDir();
// The fixtures folder copied beside the test programs.
std::string FixturesDir();
// Full path of the child helper program (vk_test_child).
std::string ChildProgram();
// A fresh temporary folder owned by the caller; fails the test when it cannot be made.
platform::TempFolder MakeTempFolder();
// Writes `bytes` to `path`, failing the test on error.
void WriteFileOrFail(const std::string& path, const std::string& bytes);

}  // namespace vk::test
