/*
 * Finds the files that lie beside the running test program and wraps folder, file, shell and
 * waiting work so that failures reach GoogleTest with their error text. The path helpers build on
 * ProgramDir; PollUntil reports nothing itself and leaves the verdict to its caller.
 */
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/Process.h"

namespace vk::test {

std::string ProgramDir() {
  std::string exe = platform::ExecutablePath();
  size_t cut = exe.find_last_of(platform::PathDelim());
  // Without a delimiter the cut is npos, and npos + 1 wraps to 0, which gives an empty string.
  return exe.substr(0, cut + 1);
}

std::string FixturesDir() { return ProgramDir() + "fixtures" + platform::PathDelim(); }

std::string ChildProgram() {
#ifdef _WIN32
  return ProgramDir() + "vk_test_child.exe";
#else
  return ProgramDir() + "vk_test_child";
#endif
}

platform::TempFolder MakeTempFolder() {
  auto folder = platform::TempFolder::Create("vktest");
  if (!folder.ok()) {
    ADD_FAILURE() << "cannot create a temporary folder: " << folder.error().text;
    std::abort();
  }
  return std::move(folder).value();
}

void WriteFileOrFail(const std::string& path, const std::string& bytes) {
  Status s = platform::WriteFileBytes(path, bytes);
  // ASSERT_TRUE returns from this function only; the calling test runs on.
  ASSERT_TRUE(s.ok()) << path << ": " << s.error().text;
}

std::string RunTool(const std::string& command) {
  auto run = platform::RunAndCapture(platform::ShellCommandLine(command), "", 1 << 20);
  if (!run.ok()) {
    ADD_FAILURE() << "cannot run: " << command << ": " << run.error().text;
    return {};
  }
  if (run->exitCode != 0)
    ADD_FAILURE() << "failed (" << run->exitCode << "): " << command << "\n" << run->bytes;
  return run->bytes;
}

bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
               std::chrono::milliseconds interval) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Asked before the clock is read, so even a zero timeout gets one try.
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(interval);
  }
}

}  // namespace vk::test
