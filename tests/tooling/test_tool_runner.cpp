// ToolRunner with the child helper program as the tool: verification, the command line, the
// capture, the time-out and the judging rules.
#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "support/TestSupport.h"
#include "support/media/AdapterTestSupport.h"
#include "tooling/ToolRunner.h"
#include "tooling/uToolPrograms.h"

namespace vk::test {

namespace {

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
  c.arguments = {"plain", "with blank", "a \"quoted\" word", "folder\\ with blank\\", "", "%TEMP%",
                 "$HOME;&|"};
  const std::string line = ToolRunner::CommandLine(c);
  EXPECT_EQ(line.substr(0, c.tool.size() + 3), "\"" + c.tool + "\" ");
  EXPECT_NE(line.find(" plain "), std::string::npos) << line;  // only what needs it is quoted
  std::vector<std::string> expected{c.tool};
  expected.insert(expected.end(), c.arguments.begin(), c.arguments.end());
  EXPECT_EQ(platform::SplitCommandLine(line), expected) << line;
}

TEST(ToolRunner, CapturesTheOutputAndTheExitCode) {
  ToolCommand c = Child({"print", "first line", "print", "second line", "exit", "0"});
  c.capture = ToolCapture::AnsiText;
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
  EXPECT_EQ(exit3.error().text, "Operation error");
  failed.judge = AcceptAnyExit();
  auto accepted = runner.Run(failed);
  ASSERT_TRUE(accepted.ok()) << accepted.error().text;
  EXPECT_EQ(accepted->exitCode, 3u);

  ToolCommand silent = Child({"print", "something"});
  silent.capture = ToolCapture::AnsiText;
  silent.judge = ExpectEmptyOutput();
  auto spoke = runner.Run(silent);
  ASSERT_FALSE(spoke.ok());
  EXPECT_EQ(Trim(spoke.error().text), "something");
  silent.arguments = {};
  EXPECT_TRUE(runner.Run(silent).ok());

  ToolCommand marked = Child({"print", "Partition *created*", "exit", "1"});
  marked.capture = ToolCapture::AnsiText;
  marked.judge = ExpectOutputContains("*CREATED*", "Create error");
  EXPECT_TRUE(runner.Run(marked).ok());  // the mark decides, not the exit code
  marked.arguments = {"print", "first", "print", "the reason", "print", "   "};
  auto unmarked = runner.Run(marked);
  ASSERT_FALSE(unmarked.ok());
  EXPECT_EQ(unmarked.error().text, "Create error: the reason");
  marked.arguments = {};
  EXPECT_EQ(runner.Run(marked).error().text, "Create error");
}

// A tool that fails verification is never started.
TEST(ToolRunner, VerificationComesFirst) {
  ProgramSandbox program;
  ToolRunner runner(program.config());
  platform::TempFolder dir = MakeTempFolder();
  const std::string marker = dir / "ran";
  const std::string child = ChildProgram();
  const std::string name = child.substr(child.find_last_of("/\\") + 1);
  ToolCommand c = Child({"touch", marker});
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
  c.timeoutMs = 300;
  c.failureText = "File copy error";
  auto run = ToolRunner(program.config()).Run(c);
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error().code, uint32_t{kErrTimeout});
  EXPECT_TRUE(run.error().text.starts_with("File copy error: ")) << run.error().text;
}

// What the platform cannot do is refused before anything starts.
TEST(ToolRunner, ImpossibleCombinationsAreRefusedBeforeStarting) {
  ProgramSandbox program;
  ToolRunner runner(program.config());
  platform::TempFolder dir = MakeTempFolder();
  const std::string marker = dir / "ran";
  ToolCommand timed = Child({"touch", marker});
  timed.capture = ToolCapture::AnsiText;
  timed.timeoutMs = 1000;
  EXPECT_FALSE(runner.Run(timed).ok());
  ToolCommand input = Child({"touch", marker});
  input.input = "secret\n";
  auto refused = runner.Run(input);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text.find("secret"), std::string::npos);
  EXPECT_FALSE(platform::FileExists(marker));
}

TEST(ToolRunner, RunsInTheWorkingFolder) {
  ProgramSandbox program;
  platform::TempFolder dir = MakeTempFolder();
  const std::string folder = dir / "工作 folder";
  ASSERT_TRUE(platform::CreateDirs(folder).ok());
  ToolCommand c = Child({"cwd"});
  c.capture = ToolCapture::AnsiText;
  c.workDir = folder;
  auto run = ToolRunner(program.config()).Run(c);
  ASSERT_TRUE(run.ok()) << run.error().text;
  EXPECT_NE(run->output.find("folder"), std::string::npos) << run->output;
}

}  // namespace vk::test
