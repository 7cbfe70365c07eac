#include "tooling/ToolRunner.h"

#include "app/uAppConfig.h"
#include "app/uFileFunctions.h"
#include "platform/FileSystem.h"
#include "platform/Strings.h"
#include "platform/Text.h"

namespace vk {

namespace {

Status Failure(const std::string& text) { return MakeError(text); }

std::string WorkDirOf(const ToolCommand& c) {
  if (!c.workDir.empty() && platform::DirExists(c.workDir)) return c.workDir;
  if (c.arguments.empty() && platform::FileExists(c.tool)) return ExtractFileDir(c.tool);
  return {};
}

Error StartFailure(const ToolCommand& c, const Error& start) {
  if (c.startFailure) return c.startFailure(start);
  if (c.failureText.empty()) return start;
  return MakeError(start.code, c.failureText + ": " + start.text);
}

}  // namespace

std::vector<std::string> ToolOutcome::Lines() const {
  std::vector<std::string> lines = Split(output, '\n');
  for (std::string& line : lines)
    if (!line.empty() && line.back() == '\r') line.pop_back();
  if (!lines.empty() && lines.back().empty()) lines.pop_back();  // the end of the last line
  return lines;
}

std::string ToolOutcome::LastLine() const {
  std::string last;
  for (const std::string& line : Split(output, '\n'))
    if (!Trim(line).empty()) last = Trim(line);
  return last;
}

ToolJudge ExpectExitCodeZero(std::string error) {
  return [error = std::move(error)](const ToolOutcome& o) -> Status {
    if (o.exitCode == 0) return Status::Ok();
    return Failure(error);
  };
}

ToolJudge AcceptAnyExit() {
  return [](const ToolOutcome&) { return Status::Ok(); };
}

ToolJudge ExpectEmptyOutput() {
  return [](const ToolOutcome& o) -> Status {
    if (o.output.empty()) return Status::Ok();
    return Failure(o.output);
  };
}

ToolJudge ExpectOutputContains(std::string mark, std::string error) {
  return [mark = std::move(mark), error = std::move(error)](const ToolOutcome& o) -> Status {
    if (FindNoCase(o.output, mark) != std::string::npos) return Status::Ok();
    const std::string last = o.LastLine();
    return Failure(last.empty() ? error : error + ": " + last);
  };
}

Error ToolVerifyError() { return MakeError(kFileVerifyError); }

bool IsToolVerifyError(const Error& error) { return error.text == kFileVerifyError; }

ToolRunner::ToolRunner(const TAppConfig& config) : config_(config) {}

std::string ToolRunner::CommandLine(const ToolCommand& command) {
  // The program part is always quoted: a path is taken literally up to the closing quote there,
  // and no Windows path contains a quote.
  std::string line = "\"" + command.tool + "\"";
  for (const std::string& a : command.arguments) line += " " + platform::QuoteArgument(a);
  return line;
}

Status ToolRunner::Verify(const ToolCommand& command) const {
  switch (command.verify) {
    case ToolVerify::HashList:
      if (!config_.VerifyFile(command.tool)) return ToolVerifyError();
      break;
    case ToolVerify::Exists:
      if (command.tool.empty() || !platform::FileExists(command.tool)) {
        return MakeError(kErrFileNotFound, command.missingText.empty()
                                               ? command.tool + " does not exist"
                                               : command.missingText);
      }
      break;
    case ToolVerify::None: break;
  }
  return Status::Ok();
}

Result<ToolOutcome> ToolRunner::Run(const ToolCommand& command) const {
  if (Status verified = Verify(command); !verified) return verified.error();

  const std::string commandLine = CommandLine(command);
  const std::string workDir = WorkDirOf(command);
  ToolOutcome outcome;
  if (command.capture == ToolCapture::None) {
    if (command.input) {
      return MakeError(kErrInvalidParameter,
                       "standard input can only be given to a tool whose output is captured");
    }
    auto run = platform::SpawnAndWait(commandLine, command.show, command.timeoutMs, workDir);
    if (!run) return StartFailure(command, run.error());
    outcome.exitCode = *run;
  } else {
    if (command.timeoutMs != platform::kInfinite) {
      return MakeError(kErrInvalidParameter, "a tool whose output is captured runs without a time-out");
    }
    auto run = command.input ? platform::RunAndCaptureWithInput(commandLine, workDir,
                                                               command.captureLimit, *command.input)
                             : platform::RunAndCapture(commandLine, workDir, command.captureLimit);
    if (!run) return StartFailure(command, run.error());
    outcome.exitCode = run->exitCode;
    outcome.truncated = run->truncated;
    outcome.output = command.capture == ToolCapture::AnsiText ? platform::AnsiToUtf8(run->bytes)
                                                              : std::move(run->bytes);
  }

  const ToolJudge& judge = command.judge;
  Status judged = judge ? judge(outcome)
                        : ExpectExitCodeZero(command.failureText.empty() ? "the tool failed"
                                                                         : command.failureText)(
                              outcome);
  if (!judged) return judged.error();
  return outcome;
}

}  // namespace vk
