// ToolRunner with the child helper program as the tool: verification, the command line, the
// capture, the time-out, the line handler and the cancel flag, the judging rules and their
// failure texts.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "support/TestSupport.h"
#include "support/media/AdapterTestSupport.h"
#include "tooling/ToolRunner.h"
#include "tooling/uToolPrograms.h"

namespace vk::test {

namespace {

// Builds a run of the helper program, whose arguments are a small script of verbs with their
// operands, such as print, exit, sleep or touch. Verification is off, so a test gets to the run
// itself without recording a hash first.
ToolCommand Child(std::vector<std::string> arguments) {
  ToolCommand c;
  c.tool = ChildProgram();
  c.arguments = std::move(arguments);
  c.verify = ToolVerify::None;
  return c;
}

}  // namespace

TEST(ToolRunner, CommandLineQuotesEachArgumentByTheWindowsRules) {
  ToolCommand c;
  c.tool = "C:\\Program Files\\Velkaro\\tool.exe";
  // After the plain word come the hard cases: a blank, inner quotes, a backslash before a blank
  // and one at the very end, where it could swallow the closing quote, an empty argument that must
  // not vanish, and shell characters that must stay as they are.
  c.arguments = {"plain", "with blank", "a \"quoted\" word", "folder\\ with blank\\", "", "%TEMP%",
                 "$HOME;&|"};
  const std::string line = ToolRunner::CommandLine(c);
  // The 3 extra characters are the two quotes around the tool path and the blank after it.
  EXPECT_EQ(line.substr(0, c.tool.size() + 3), "\"" + c.tool + "\" ");
  EXPECT_NE(line.find(" plain "), std::string::npos) << line;  // only what needs it is quoted
  std::vector<std::string> expected{c.tool};
  expected.insert(expected.end(), c.arguments.begin(), c.arguments.end());
  // The round trip is the real check: splitting the line must give back the tool and the arguments
  // exactly, whatever quoting was chosen.
  EXPECT_EQ(platform::SplitCommandLine(line), expected) << line;
}

TEST(ToolRunner, CapturesTheOutputAndTheExitCode) {
  ToolCommand c = Child({"print", "first line", "print", "second line", "exit", "0"});
  c.capture = ToolCapture::AnsiText;
  // The temporary sandbox lives until the end of this full expression, so its config stays valid
  // throughout Run.
  auto run = ToolRunner(ProgramSandbox().config()).Run(c);
  ASSERT_TRUE(run.ok()) << run.error().text;
  EXPECT_EQ(run->exitCode, 0u);
  EXPECT_EQ(run->Lines(), (std::vector<std::string>{"first line", "second line"}));
  EXPECT_EQ(run->LastLine(), "second line");
}

TEST(ToolRunner, TheRulesJudgeTheOutcome) {
  ProgramSandbox program;
  ToolRunner runner(program.config());

  ToolCommand failed = Child({"exit", "3"});
  failed.failureText = "Operation error";
  auto exit3 = runner.Run(failed);
  ASSERT_FALSE(exit3.ok());
  EXPECT_EQ(exit3.error().text, "Operation error: exit code 3");
  // Only the judge changes. Without one, exit code 3 was a failure; now the same run succeeds and
  // still reports 3.
  failed.judge = AcceptAnyExit();
  auto accepted = runner.Run(failed);
  ASSERT_TRUE(accepted.ok()) << accepted.error().text;
  EXPECT_EQ(accepted->exitCode, 3u);

  ToolCommand silent = Child({"print", "something"});
  silent.capture = ToolCapture::AnsiText;
  // This rule makes the printed text itself the error, which is why no failureText is set.
  silent.judge = ExpectEmptyOutput();
  auto spoke = runner.Run(silent);
  ASSERT_FALSE(spoke.ok());
  EXPECT_EQ(Trim(spoke.error().text), "something");
  silent.arguments = {};
  EXPECT_TRUE(runner.Run(silent).ok());

  ToolCommand marked = Child({"print", "Partition *created*", "exit", "1"});
  marked.capture = ToolCapture::AnsiText;
  // The tool prints the mark in small letters and the rule names it in capitals, so the match must
  // ignore case.
  marked.judge = ExpectOutputContains("*CREATED*", "Create error");
  EXPECT_TRUE(runner.Run(marked).ok());  // the mark decides, not the exit code
  // The last line printed is only blanks, so the failure has to go back one line to find "the
  // reason".
  marked.arguments = {"print", "first", "print", "the reason", "print", "   "};
  auto unmarked = runner.Run(marked);
  ASSERT_FALSE(unmarked.ok());
  EXPECT_EQ(unmarked.error().text, "Create error: the reason");
  // Without output there is no mark, so even exit code 0 fails, and the code stands in for the
  // missing line.
  marked.arguments = {};
  EXPECT_EQ(runner.Run(marked).error().text, "Create error: exit code 0");
}

// The failure text of a rule: the adapter's text unchanged, then the tool's last non-blank line or,
// when it printed nothing, its exit code (hexadecimal for the system's status values).
TEST(ToolRunner, FailureTextKeepsTheAdaptersTextFirst) {
  // The rows around 0x7FFFFFFF and 0x80000000 pin the switch from decimal to hexadecimal at the
  // top bit. A printed line wins over any exit code, even 0xC0000005, and an empty error text must
  // leave no stray colon in front.
  struct Case {
    std::string output;
    uint32_t exitCode;
    std::string error;
    std::string text;
  } cases[] = {
      {"", 3, "Partition create error", "Partition create error: exit code 3"},
      {"", 0, "Create error", "Create error: exit code 0"},
      {"", 0x7FFFFFFF, "Create error", "Create error: exit code 2147483647"},
      {"", 0x80000000, "Create error", "Create error: exit code 0x80000000"},
      {"", 0xC0000005, "Create error", "Create error: exit code 0xC0000005"},
      {"  \r\n\n", 1, "Create error", "Create error: exit code 1"},
      {"step 1\r\n  the reason  \r\n\r\n   \n", 1, "Create error", "Create error: the reason"},
      {"PartAssist: error: cannot open hard disk 2\n", 0xC0000005, "Partition delete error",
       "Partition delete error: PartAssist: error: cannot open hard disk 2"},
      {"the reason\n", 1, "", "the reason"},
      {"", 2, "", "exit code 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output + " / " + std::to_string(c.exitCode));
    ToolOutcome outcome;
    outcome.output = c.output;
    outcome.exitCode = c.exitCode;
    EXPECT_EQ(ToolFailureText(c.error, outcome), c.text);
  }

  // The same through runs of the child as the tool, with the rules that use it; a tool whose
  // output the adapter does not read (ToolCapture::None) still has it in the failure.
  ProgramSandbox program;
  ToolRunner runner(program.config());
  // In the second row the reason is written with eprint, after an ordinary printed line, so
  // standard error must be part of the captured text for it to be quoted.
  struct Run {
    std::vector<std::string> arguments;
    ToolCapture capture;
    ToolJudge judge;
    std::string text;
  } runs[] = {
      {{"exit", "3"}, ToolCapture::None, nullptr, "Partition create error: exit code 3"},
      {{"print", "Partition 1 of disk 2 deleted.", "eprint", "PartAssist: error: disk 2 is busy",
        "exit", "1"},
       ToolCapture::None, nullptr, "Partition create error: PartAssist: error: disk 2 is busy"},
      {{"print", "first", "print", "the reason", "exit", "6"}, ToolCapture::AnsiText,
       ExpectExitCodeZero("Partition initialize error"),
       "Partition initialize error: the reason"},
      {{"print", "no mark here"}, ToolCapture::AnsiText,
       ExpectOutputContains("*CREATED*", "EFI partition create error"),
       "EFI partition create error: no mark here"},
      {{"exit", "9"}, ToolCapture::Bytes, ExpectOutputContains("*CREATED*", "Create error"),
       "Create error: exit code 9"},
  };
  for (const Run& r : runs) {
    SCOPED_TRACE(r.text);
    ToolCommand c = Child(r.arguments);
    c.capture = r.capture;
    c.failureText = "Partition create error";
    // A null judge falls back to the default rule, which reports failureText. The later rows bring
    // a rule with its own text, and that text must replace "Partition create error".
    c.judge = r.judge;
    auto run = runner.Run(c);
    ASSERT_FALSE(run.ok());
    EXPECT_EQ(run.error().text, r.text);
  }
}

// The tool's lines reach the command's handler while it runs, and its cancel flag ends it: the
// failure has code 1223 and keeps the line the tool was at.
TEST(ToolRunner, LinesReachTheHandlerAndACancelEndsTheTool) {
  ProgramSandbox program;
  // The sleep of 120 seconds is longer than the 90-second time-out, so the helper cannot finish by
  // itself first. A cancel that fails shows up as a time-out with another code, not as a success.
  ToolCommand c = Child({"print", "step 1", "print", "copying 3 of 9", "sleep", "120000"});
  c.failureText = "File copy error";
  c.timeoutMs = 90000;  // only reached when the cancel does not work
  // The flag is shared with the command and atomic, so it can be raised while Run is still waiting
  // for the tool.
  auto cancel = std::make_shared<std::atomic<uint8_t>>(0);
  c.cancel = cancel;
  std::vector<std::string> lines;
  // The handler holds `lines` by reference, so the vector must outlive Run. Raising the flag at
  // the second line fixes the point where the tool is stopped.
  c.onLine = [&](const std::string& line) {
    lines.push_back(line);
    if (line == "copying 3 of 9") cancel->store(1);
  };
  auto run = ToolRunner(program.config()).Run(c);
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error().code, uint32_t{kErrCancelled}) << run.error().text;
  // Only the start and the end are compared; the wording between them is left open.
  EXPECT_TRUE(run.error().text.starts_with("File copy error: ")) << run.error().text;
  EXPECT_TRUE(run.error().text.ends_with(": copying 3 of 9")) << run.error().text;
  // The lines come in order, once each and without their line ends.
  EXPECT_EQ(lines, (std::vector<std::string>{"step 1", "copying 3 of 9"}));
}

// A tool that fails verification is never started.
TEST(ToolRunner, VerificationComesFirst) {
  ProgramSandbox program;
  ToolRunner runner(program.config());
  platform::TempFolder dir = MakeTempFolder();
  // The helper creates this file when it runs, so its absence proves that no process was started.
  const std::string marker = dir / "ran";
  const std::string child = ChildProgram();
  const std::string name = child.substr(child.find_last_of("/\\") + 1);
  ToolCommand c = Child({"touch", marker});
  // The copy is not in the hash list yet, so the first run must be refused. Record then adds it,
  // and the same unchanged command passes.
  c.tool = program.Install(ChildProgram(), program.config().BinDir, name, false);
  c.verify = ToolVerify::HashList;
  auto unverified = runner.Run(c);
  ASSERT_FALSE(unverified.ok());
  EXPECT_EQ(unverified.error().text, kFileVerifyError);
  EXPECT_TRUE(IsToolVerifyError(unverified.error()));
  EXPECT_FALSE(platform::FileExists(marker));

  program.Record(c.tool);
  EXPECT_TRUE(runner.Run(c).ok());
  EXPECT_TRUE(platform::FileExists(marker));

  ToolCommand missing = Child({});
  missing.tool = dir / "no-such-tool";
  // With Exists, a missing program is found before the start and gives missingText. With None
  // below, the start itself fails, so the error begins with failureText instead.
  missing.verify = ToolVerify::Exists;
  missing.missingText = "the tool is not there";
  auto absent = runner.Run(missing);
  ASSERT_FALSE(absent.ok());
  EXPECT_EQ(absent.error().text, "the tool is not there");
  EXPECT_EQ(absent.error().code, uint32_t{kErrFileNotFound});
  missing.verify = ToolVerify::None;
  missing.failureText = "Operation error";
  auto unstarted = runner.Run(missing);
  ASSERT_FALSE(unstarted.ok());
  EXPECT_TRUE(unstarted.error().text.starts_with("Operation error: ")) << unstarted.error().text;
}

TEST(ToolRunner, TimeOutEndsTheToolWithCode258) {
  ProgramSandbox program;
  ToolCommand c = Child({"sleep", "20000"});
  // The limit of 300 ms is far below the 20-second sleep, so the tool cannot end by itself before
  // the time-out.
  c.timeoutMs = 300;
  c.failureText = "File copy error";
  auto run = ToolRunner(program.config()).Run(c);
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error().code, uint32_t{kErrTimeout});
  EXPECT_TRUE(run.error().text.starts_with("File copy error: ")) << run.error().text;
}

// Every run is captured, so a time-out and standard input go with any capture; only input longer
// than the platform hands over is refused, before anything starts and without showing it.
TEST(ToolRunner, TimeOutAndInputGoWithEveryCapture) {
  ProgramSandbox program;
  ToolRunner runner(program.config());
  platform::TempFolder dir = MakeTempFolder();
  const std::string marker = dir / "ran";
  ToolCommand timed = Child({"print", "in time"});
  timed.capture = ToolCapture::AnsiText;
  timed.timeoutMs = 60000;
  auto inTime = runner.Run(timed);
  ASSERT_TRUE(inTime.ok()) << inTime.error().text;
  EXPECT_EQ(inTime->LastLine(), "in time");
  // No capture is chosen here, yet the echoed input must still be readable from the outcome.
  ToolCommand input = Child({"input"});
  input.input = "secret\n";
  auto echoed = runner.Run(input);
  ASSERT_TRUE(echoed.ok()) << echoed.error().text;
  EXPECT_EQ(echoed->Lines(), std::vector<std::string>{"secret"});
  // touch comes before input, so a helper that was started at all would leave the marker, even if
  // handing over the input failed later.
  ToolCommand tooLong = Child({"touch", marker, "input"});
  // The six letters of "secret" push the input six bytes over the limit, and they are also the
  // text the error must not contain.
  tooLong.input = "secret" + std::string(platform::kMaxChildInput, 'x');
  auto refused = runner.Run(tooLong);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text.find("secret"), std::string::npos);
  EXPECT_FALSE(platform::FileExists(marker));
}

TEST(ToolRunner, RunsInTheWorkingFolder) {
  ProgramSandbox program;
  platform::TempFolder dir = MakeTempFolder();
  // The name has both a blank and non-ASCII characters, so the working folder must survive each of
  // them.
  const std::string folder = dir / "工作 folder";
  ASSERT_TRUE(platform::CreateDirs(folder).ok());
  ToolCommand c = Child({"cwd"});
  c.capture = ToolCapture::AnsiText;
  c.workDir = folder;
  auto run = ToolRunner(program.config()).Run(c);
  ASSERT_TRUE(run.ok()) << run.error().text;
  // Only the ASCII part is looked for, so the check does not depend on how the other characters
  // come through the captured text.
  EXPECT_NE(run->output.find("folder"), std::string::npos) << run->output;
}

}  // namespace vk::test
