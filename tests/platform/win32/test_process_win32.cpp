// Windows-specific behaviour of starting programs: the command processor, time-outs with the
// thread's last error, captured output through one pipe, and children that outlive the run.
#include <gtest/gtest.h>
// The other Windows headers need windows.h before them.
// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

#include <algorithm>

#include "WinTestSupport.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "platform/win32/WinHandle.h"
#include "platform/win32/WinText.h"
#include "support/TestSupport.h"

namespace vk::platform {
namespace {

// Each test builds a command line for the helper program or the command processor, starts it, and
// checks the exit code, error code and captured text that come back. Child puts the helper's path
// in quotes so that a space in it does not split the command. Tests that must prove a program is
// gone or still running count this process's live helpers in a system snapshot and need a count of
// 0 before they start, so a helper left over from an earlier test makes them fail.
// EndHelperChildren clears up what a detached start leaves behind.
std::string Child(const std::string& args) {
  return "\"" + test::ChildProgram() + "\" " + args;
}

// Children of this process that run the helper program and are still alive.
int LiveHelperChildren() {
  win::UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  // Without a snapshot the count is -1, which matches neither 0 nor 1, so the tests fail instead
  // of taking "unknown" for "none running".
  if (!snapshot) return -1;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless dwSize holds the size of the structure.
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    // Both conditions are needed: the command processor is also a child of this process, and a
    // helper started by the command processor has that shell as its parent and is not counted.
    if (entry.th32ParentProcessID == GetCurrentProcessId() &&
        EqualsNoCase(win::Narrow(entry.szExeFile), "vk_test_child.exe")) {
      ++count;
    }
  }
  return count;
}

TEST(ProcessWin32, ShellCommandLineUsesTrimmedComspec) {
  // Only the outer blanks go. The space inside "my shell.exe" stays, and the expected result shows
  // that no quotes are added around the path.
  test::ScopedEnv comspec("COMSPEC", "  C:\\Tools\\my shell.exe \t");
  EXPECT_EQ(ShellCommandLine("dir /b"), "C:\\Tools\\my shell.exe /C dir /b");
}

TEST(ProcessWin32, ShellCommandLineFallsBackToCmdInTheSystemFolder) {
  // A COMSPEC of blanks is empty once trimmed and must count as not set.
  test::ScopedEnv comspec("COMSPEC", "   ");
  std::string expected = SystemDirectory() + "cmd.exe /C echo x";
  EXPECT_TRUE(EqualsNoCase(ShellCommandLine("echo x"), expected)) << ShellCommandLine("echo x");
}

TEST(ProcessWin32, ShellCommandLineRunsThroughTheCommandProcessor) {
  // The & is meant for the shell, which runs exit 4 as a second command. The code 4 therefore
  // shows both that the shell read the line and that its own exit code comes back.
  auto out = RunAndCapture(ShellCommandLine("echo velkaro-shell& exit 4"), "", 65535);
  ASSERT_TRUE(out.ok()) << out.error().text;
  EXPECT_NE(out->bytes.find("velkaro-shell"), std::string::npos) << out->bytes;
  EXPECT_EQ(out->exitCode, 4u);
}

TEST(ProcessWin32, SpawnAndWaitReportsTheExitCode) {
  // 300 does not fit into 8 bits: a code cut to one byte would arrive as 44.
  struct Case {
    const char* args;
    uint32_t code;
  } cases[] = {{"exit 0", 0}, {"exit 7", 7}, {"print hello exit 300", 300}};
  for (const Case& c : cases) {
    auto code = SpawnAndWait(Child(c.args), kShowHide, kInfinite, "");
    ASSERT_TRUE(code.ok()) << c.args << ": " << code.error().text;
    EXPECT_EQ(*code, c.code) << c.args;
  }
}

TEST(ProcessWin32, SpawnAndWaitTimeoutTerminatesAndSetsLastError258) {
  ASSERT_EQ(LiveHelperChildren(), 0);
  // Cleared first, so that the 258 checked below cannot be left over from an earlier call.
  SetLastError(0);
  auto code = SpawnAndWait(Child("sleep 60000"), kShowHide, 300, "");
  // Read straight after the call, because any later system call, even one inside the assertions,
  // may overwrite the thread's last error.
  const DWORD lastError = GetLastError();
  ASSERT_FALSE(code.ok());
  EXPECT_EQ(code.error().code, kErrTimeout);
  EXPECT_EQ(lastError, 258u);
  EXPECT_EQ(LiveHelperChildren(), 0) << "the timed-out program is still running";
}

TEST(ProcessWin32, SpawnWithoutWaitingReturnsZeroAtOnce) {
  // A time-out of 0 means do not wait. The helper would end with 9, so a result of 0 shows that
  // its exit code was not collected.
  auto code = SpawnAndWait(Child("exit 9"), kShowHide, 0, "");
  ASSERT_TRUE(code.ok()) << code.error().text;
  EXPECT_EQ(*code, 0u);
}

TEST(ProcessWin32, StartFailureCarriesTheSystemError) {
  auto missing = test::ProgramDir() + "no-such-program.exe";
  auto code = SpawnAndWait("\"" + missing + "\"", kShowHide, kInfinite, "");
  ASSERT_FALSE(code.ok());
  EXPECT_EQ(code.error().code, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
  EXPECT_NE(code.error().text.find("no-such-program.exe"), std::string::npos) << code.error().text;

  // The capturing start has to report the same system error as the plain one.
  auto captured = RunAndCapture("\"" + missing + "\"", "", 100);
  ASSERT_FALSE(captured.ok());
  EXPECT_EQ(captured.error().code, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
}

TEST(ProcessWin32, CaptureMergesStandardOutputAndErrorAndKeepsTheExitCode) {
  auto out = RunAndCapture(Child("print first eprint on-stderr print last exit 3"), "", 65535);
  ASSERT_TRUE(out.ok()) << out.error().text;
  // Only the presence of each text is checked, not the order in which the two streams were merged.
  for (const char* expected : {"first", "on-stderr", "last"}) {
    EXPECT_NE(out->bytes.find(expected), std::string::npos) << expected << " in " << out->bytes;
  }
  EXPECT_EQ(out->exitCode, 3u);
  EXPECT_FALSE(out->truncated);
}

TEST(ProcessWin32, CaptureRunsInTheWorkingFolder) {
  auto folder = test::MakeTempFolder();
  auto out = RunAndCapture(Child("cwd"), folder.path(), 65535);
  ASSERT_TRUE(out.ok()) << out.error().text;
  // Drops the trailing separator of path(), which the folder printed by the helper does not have;
  // Trim takes off the line end.
  std::string expected = folder.path().substr(0, folder.path().size() - 1);
  EXPECT_TRUE(EqualsNoCase(Trim(out->bytes), expected)) << out->bytes << " vs " << expected;
}

// The child writes far more than the pipe holds; it must not block, and the limit decides what
// is kept.
TEST(ProcessWin32, CaptureOfLargeOutputKeepsTheLimitAndNeverBlocks) {
  constexpr long kBytes = 300000;
  // 300000 / 64 is 4687 in whole numbers, which leaves 295313 letters. Counting letters instead of
  // bytes keeps the check independent of how a line break is written.
  constexpr long kLetters = kBytes - kBytes / 64;  // every 64th byte is a line break
  // 65535 is below the 300000 bytes written, so exactly that many are kept and the result is
  // marked truncated; 1048576 is above it, so every letter must arrive.
  struct Case {
    size_t limit;
    bool truncated;
  } cases[] = {{65535, true}, {1u << 20, false}};
  for (const Case& c : cases) {
    auto out = RunAndCapture(Child("bytes " + std::to_string(kBytes) + " exit 0"), "", c.limit);
    ASSERT_TRUE(out.ok()) << out.error().text;
    EXPECT_EQ(out->truncated, c.truncated) << c.limit;
    if (c.truncated) {
      EXPECT_EQ(out->bytes.size(), c.limit);
    } else {
      EXPECT_EQ(std::count(out->bytes.begin(), out->bytes.end(), 'x'), kLetters);
    }
  }
}

// A program the child leaves behind inherits the pipe and holds it open; the run still ends
// when the child ends.
TEST(ProcessWin32, CaptureReturnsWhileAGrandchildHoldsThePipe) {
  // The empty quotes are the window title: start would otherwise take the quoted helper path as
  // the title. The shell does not wait for the started helper, so it prints parent-done and ends
  // while the helper sleeps on for 20 seconds.
  std::string command =
      ShellCommandLine("start \"\" /b " + Child("sleep 20000") + " & echo parent-done");
  auto out = RunAndCapture(command, "", 65535);
  ASSERT_TRUE(out.ok()) << out.error().text;
  EXPECT_NE(out->bytes.find("parent-done"), std::string::npos) << out->bytes;
}

// Ends the helper programs this process started and left running.
void EndHelperChildren() {
  win::UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ParentProcessID != GetCurrentProcessId() ||
        !EqualsNoCase(win::Narrow(entry.szExeFile), "vk_test_child.exe")) {
      continue;
    }
    // TerminateProcess needs PROCESS_TERMINATE and the wait needs SYNCHRONIZE.
    win::UniqueHandle child(
        OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID));
    if (child) {
      TerminateProcess(child.get(), 1);
      // TerminateProcess returns before the process has ended. Without the wait, a count taken
      // right afterwards could still find it.
      WaitForSingleObject(child.get(), 5000);
    }
  }
}

TEST(ProcessWin32, StartDetachedLeavesTheProgramRunning) {
  ASSERT_EQ(LiveHelperChildren(), 0);
  auto folder = test::MakeTempFolder();
  Status started = StartDetached(test::ChildProgram(), "sleep 60000", folder.path(), kShowHide);
  ASSERT_TRUE(started.ok()) << started.error().text;
  // The 60 second sleep keeps the helper alive well past this count; one that had already ended
  // would give 0.
  EXPECT_EQ(LiveHelperChildren(), 1);
  EndHelperChildren();
  EXPECT_EQ(LiveHelperChildren(), 0);

  Status missing = StartDetached(folder / "missing.exe", "", "", kShowNormal);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
}

TEST(ProcessWin32, ExecutablePathNamesThisProgram) {
  std::string exe = ExecutablePath();
  EXPECT_TRUE(EndsWithNoCase(exe, "\\test_platform.exe")) << exe;
  EXPECT_TRUE(FileExists(exe)) << exe;
}

TEST(ProcessWin32, EnvironmentKeepsUnicodeValues) {
  const std::string value = "盘符 D:\\数据";
  ASSERT_TRUE(SetEnv("VELKARO_TEST_VALUE", value));
  EXPECT_EQ(GetEnv("VELKARO_TEST_VALUE"), value);
  // The value must also reach the wide environment block, where children read it.
  wchar_t wide[64] = {};
  DWORD n = GetEnvironmentVariableW(L"VELKARO_TEST_VALUE", wide, 64);
  // On success n is the length without the terminating null, so the view covers just the value.
  EXPECT_EQ(win::Narrow(std::wstring_view(wide, n)), value);
  // A null value deletes the variable. GetEnv then gives an empty string, so its callers cannot
  // tell a missing variable from an empty one.
  SetEnvironmentVariableW(L"VELKARO_TEST_VALUE", nullptr);
  EXPECT_EQ(GetEnv("VELKARO_TEST_VALUE"), "");
}

TEST(ProcessWin32, ShowFileInFileManagerRefusesMissingFiles) {
  Status s = ShowFileInFileManager(test::ProgramDir() + "missing-file.txt");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().code, kErrFileNotFound);
}

}  // namespace
}  // namespace vk::platform
