// Helpers shared by the test programs.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/FileSystem.h"
#include "platform/Result.h"

namespace vk::test {

// One mebibyte, the unit the tests size their image disks and partitions in.
inline constexpr uint64_t kMiB = uint64_t{1} << 20;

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
// Runs a command line through the system's shell and returns what it printed; a missing tool or
// a failing run fails the calling test with the output, so that a machine without the tools
// cannot pass.
std::string RunTool(const std::string& command);

// The failure's text of an answer, "" when it succeeded: what an assertion's message shows and
// what a test compares when the text itself is the behaviour under test.
template <class R>
std::string FailureText(const R& answer) {
  return answer ? std::string() : answer.error().text;
}

// An answer that must have succeeded, for EXPECT_TRUE and ASSERT_TRUE: a failure shows its text.
template <class R>
::testing::AssertionResult Succeeded(const R& answer) {
  if (answer) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << answer.error().text;
}

// Asks `done` every `interval` until it answers true or `timeout` has passed; true when it did.
// The one bounded wait of the tests for something another process brings about.
bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
               std::chrono::milliseconds interval = std::chrono::milliseconds(100));

}  // namespace vk::test
