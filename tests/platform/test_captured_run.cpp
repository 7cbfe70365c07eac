// RunCapturedProgram with the child helper program: lines that reach the caller while the child
// runs, a cancel from another thread, a time-out that ends the child together with what it
// started, the child's standard input, and the byte limit beside the line handler.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Sync.h"
#include "support/ProcessProbe.h"
#include "support/TestSupport.h"

namespace vk::platform {

namespace {

std::string CapturedChild(const std::string& ops) {
  return QuoteArgument(test::ChildProgram()) + " " + ops;
}

// The process id a child wrote with its "pid" operation; 0 when the file is not there.
uint32_t PidWrittenTo(const std::string& file) {
  auto text = ReadFileBytes(file);
  return text.ok() && !text->empty() ? static_cast<uint32_t>(std::stoul(*text)) : 0;
}

bool HasText(const CapturedOutput& output, const std::string& text) {
  return output.bytes.find(text) != std::string::npos;
}

}  // namespace

// The line handler hears the child's lines while the child still runs (it sleeps for two minutes
// after them), and a cancel set by another thread on hearing them ends the child: the answer is
// kErrCancelled, not the time-out that would come otherwise, with the output until then.
TEST(CapturedRun, LinesArriveWhileTheChildRunsAndACancelEndsIt) {
  auto dir = test::MakeTempFolder();
  const std::string pidFile = dir / "child.pid";
  auto cancel = std::make_shared<std::atomic<uint8_t>>(0);
  Event heard;
  bool heardBeforeCancel = false;
  std::thread canceller([&] {
    heardBeforeCancel = heard.Wait(60000);
    cancel->store(1);
  });

  CaptureOptions options;
  options.timeoutMs = 90000;  // only reached when neither the lines nor the cancel work
  options.cancel = cancel;
  std::vector<std::string> lines;
  options.onLine = [&](std::string_view line) {
    lines.emplace_back(line);
    if (line == "second") heard.Set();
  };
  CapturedRun run = RunCapturedProgram(
      CapturedChild("pid " + QuoteArgument(pidFile) +
                    " print first eprint second sleep 120000 print never"),
      options);
  canceller.join();

  EXPECT_TRUE(heardBeforeCancel) << "the lines came only after the child had ended";
  ASSERT_FALSE(run.status.ok());
  EXPECT_EQ(run.status.error().code, uint32_t{kErrCancelled}) << run.status.error().text;
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(HasText(run.output, "first")) << run.output.bytes;
  EXPECT_FALSE(HasText(run.output, "never")) << run.output.bytes;
  const uint32_t pid = PidWrittenTo(pidFile);
  ASSERT_NE(pid, 0u);
  ASSERT_TRUE(test::ProcessAlive(CurrentProcessId()));  // the probe can see a running process
  EXPECT_FALSE(test::ProcessAlive(pid)) << "child " << pid << " still runs";
}

// A child that does not end in time is ended together with the copy of itself it started (which
// holds the output pipe too, as a tool's helper would): code 258 and the output so far.
TEST(CapturedRun, TimeOutEndsTheChildAndWhatItStarted) {
  auto dir = test::MakeTempFolder();
  const std::string childPid = dir / "child.pid";
  const std::string grandchildPid = dir / "grandchild.pid";
  CaptureOptions options;
  // Long enough for both programs to start and tell their ids under Wine on a busy machine; the
  // sleeps are far longer, so only the time-out ends them before the checks below.
  options.timeoutMs = 5000;
  CapturedRun run = RunCapturedProgram(
      CapturedChild("pid " + QuoteArgument(childPid) + " spawn " + QuoteArgument(grandchildPid) +
                    " 120000 wait " + QuoteArgument(grandchildPid) +
                    " print started sleep 120000 print never"),
      options);
  ASSERT_FALSE(run.status.ok());
  EXPECT_EQ(run.status.error().code, uint32_t{kErrTimeout}) << run.status.error().text;
  ASSERT_TRUE(HasText(run.output, "started"))
      << "the programs did not start within the time-out: " << run.output.bytes;
  EXPECT_FALSE(HasText(run.output, "never")) << run.output.bytes;
  const uint32_t child = PidWrittenTo(childPid);
  const uint32_t grandchild = PidWrittenTo(grandchildPid);
  ASSERT_NE(child, 0u);
  ASSERT_NE(grandchild, 0u);
  ASSERT_TRUE(test::ProcessAlive(CurrentProcessId()));
  // The child is reaped before the call returns; the grandchild belongs to nobody here, so the
  // system may take a moment to finish it after the kill.
  EXPECT_FALSE(test::ProcessAlive(child)) << "child " << child << " still runs";
  EXPECT_TRUE(test::PollUntil([&] { return !test::ProcessAlive(grandchild); },
                              std::chrono::seconds(10)))
      << "grandchild " << grandchild << " still runs";
}

// The input reaches the child and then ends; the byte limit keeps the first bytes while the line
// handler still hears every line, the last one without a line end included.
TEST(CapturedRun, InputLimitAndLines) {
  struct Case {
    std::string ops;
    std::optional<std::string> input;
    size_t maxBytes;
    size_t lines;          // lines the handler hears
    std::string lastLine;  // the last of them
    bool truncated;
  } cases[] = {
      {"input exit 4", "secret one\nsecret two\n", 65535, 2, "secret two", false},
      {"input", std::nullopt, 65535, 0, "", false},
      // 300 000 bytes are 4687 lines of 63 'x' and a last piece of 32 without a line end.
      {"bytes 300000", std::nullopt, 100, 4688, std::string(32, 'x'), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ops);
    CaptureOptions options;
    options.maxBytes = c.maxBytes;
    options.input = c.input;
    std::vector<std::string> lines;
    options.onLine = [&](std::string_view line) { lines.emplace_back(line); };
    CapturedRun run = RunCapturedProgram(CapturedChild(c.ops), options);
    ASSERT_TRUE(run.status.ok()) << run.status.error().text;
    EXPECT_EQ(run.output.truncated, c.truncated);
    EXPECT_LE(run.output.bytes.size(), c.maxBytes);
    ASSERT_EQ(lines.size(), c.lines);
    if (!lines.empty()) {
      EXPECT_EQ(lines.back(), c.lastLine);
    }
    if (c.input) {
      EXPECT_EQ(run.output.exitCode, 4u);
      EXPECT_EQ(lines.front(), "secret one");
      EXPECT_TRUE(HasText(run.output, "secret one")) << run.output.bytes;
    }
    if (c.truncated) {
      EXPECT_EQ(run.output.bytes.size(), c.maxBytes);
      EXPECT_EQ(run.output.bytes.substr(0, 63), std::string(63, 'x'));
      for (size_t i = 0; i + 1 < lines.size(); ++i) ASSERT_EQ(lines[i], std::string(63, 'x'));
    }
  }
  // Input beyond the documented maximum is refused before anything starts.
  auto dir = test::MakeTempFolder();
  const std::string marker = dir / "started";
  CaptureOptions tooMuch;
  tooMuch.input = std::string(kMaxChildInput + 1, 'x');
  CapturedRun refused =
      RunCapturedProgram(CapturedChild("touch " + QuoteArgument(marker)), tooMuch);
  ASSERT_FALSE(refused.status.ok());
  EXPECT_EQ(refused.status.error().code, uint32_t{kErrInvalidParameter});
  EXPECT_FALSE(FileExists(marker));
}

}  // namespace vk::platform
