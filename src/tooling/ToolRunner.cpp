/*
 * Carries one external tool run from check to verdict. Verification comes first, so a refused tool
 * file is never started; then the command line, folder and capture options are handed to the
 * platform, and the captured output becomes a ToolOutcome. A run that could not start or was cut
 * short fails before the rule is asked, so rules only see tools that ended by themselves. The
 * ready-made rules and the start error draw their details from the outcome's last line.
 */
#include "tooling/ToolRunner.h"

#include <cstdio>

#include "app/uAppConfig.h"
#include "app/uFileFunctions.h"
#include "platform/FileSystem.h"
#include "platform/Strings.h"
#include "platform/Text.h"

namespace vk {

namespace {

Status Failure(const std::string& text) { return MakeError(text); }

// A given folder that does not exist is no error: it is treated like an empty one and the next
// choice applies.
std::string WorkDirOf(const ToolCommand& c) {
  if (!c.workDir.empty() && platform::DirExists(c.workDir)) return c.workDir;
  if (c.arguments.empty() && platform::FileExists(c.tool)) return ExtractFileDir(c.tool);
  return {};
}

// The adapter's own startFailure wins over failureText. The prefixed form keeps the start's code,
// so callers can still tell a time-out (258) from a cancel (1223).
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
  // "a\r\nb\r\n" splits into "a", "b" and an empty rest, which is dropped. Only one is removed, so
  // a real blank last line stays.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();  // the end of the last line
  return lines;
}

std::string ToolOutcome::LastLine() const {
  std::string last;
  for (const std::string& line : Split(output, '\n'))
    if (!Trim(line).empty()) last = Trim(line);
  return last;
}

// A silent tool that ended with 5 under the error "copy failed" gives "copy failed: exit code 5".
// Code 0 can appear here too, when a rule other than the exit code refused the run.
std::string ToolFailureText(const std::string& error, const ToolOutcome& outcome) {
  std::string words = outcome.LastLine();
  if (words.empty()) {
    // Codes from 0x80000000 on are the system's status values (a crash is 0xC0000005); they are
    // known and looked up in that form.
    char code[32];
    if (outcome.exitCode >= 0x80000000u) {
      std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(outcome.exitCode));
    } else {
      std::snprintf(code, sizeof code, "%u", static_cast<unsigned>(outcome.exitCode));
    }
    words = std::string("exit code ") + code;
  }
  return error.empty() ? words : error + ": " + words;
}

ToolJudge ExpectExitCodeZero(std::string error) {
  // The rule owns its text, so it may outlive the call that made it.
  return [error = std::move(error)](const ToolOutcome& o) -> Status {
    if (o.exitCode == 0) return Status::Ok();
    return Failure(ToolFailureText(error, o));
  };
}

ToolJudge AcceptAnyExit() {
  return [](const ToolOutcome&) { return Status::Ok(); };
}

// The exit code is not looked at: a silent tool passes with any code, while a single line break
// already fails.
ToolJudge ExpectEmptyOutput() {
  return [](const ToolOutcome& o) -> Status {
    if (o.output.empty()) return Status::Ok();
    return Failure(o.output);
  };
}

// Only the kept output is searched, so captureLimit must be large enough to hold the mark.
ToolJudge ExpectOutputContains(std::string mark, std::string error) {
  return [mark = std::move(mark), error = std::move(error)](const ToolOutcome& o) -> Status {
    if (FindNoCase(o.output, mark) != std::string::npos) return Status::Ok();
    return Failure(ToolFailureText(error, o));
  };
}

Error ToolVerifyError() { return MakeError(kFileVerifyError); }

// Recognised by the whole text, not by a code; an adapter that puts words before this error makes
// it unrecognisable.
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
  // None and AnsiText are both decoded; only Bytes passes the output through untouched.
  const bool asBytes = command.capture == ToolCapture::Bytes;
  platform::CaptureOptions options;
  options.workDir = WorkDirOf(command);
  options.timeoutMs = command.timeoutMs;
  options.maxBytes = command.captureLimit;
  options.input = command.input;
  options.cancel = command.cancel;
  options.show = command.show;
  if (command.onLine) {
    options.onLine = [&command, asBytes](std::string_view line) {
      const std::string raw(line);
      command.onLine(asBytes ? raw : platform::AnsiToUtf8(raw));
    };
  }
  platform::CapturedRun run = platform::RunCapturedProgram(commandLine, options);
  ToolOutcome outcome;
  outcome.exitCode = run.output.exitCode;
  outcome.truncated = run.output.truncated;
  // The bytes may be moved out here, so run.output.bytes must not be read after this line. Filling
  // the outcome before the status check lets a failed run still quote its last line.
  outcome.output = asBytes ? std::move(run.output.bytes) : platform::AnsiToUtf8(run.output.bytes);
  if (!run.status) {
    // A tool that was ended keeps its last words in the error: often the step it was stuck at.
    Error failed = StartFailure(command, run.status.error());
    if (const std::string last = outcome.LastLine(); !last.empty()) failed.text += ": " + last;
    return failed;
  }

  // A rule of the command's own gets no failureText added; it must word its error itself.
  const ToolJudge& judge = command.judge;
  Status judged = judge ? judge(outcome)
                        : ExpectExitCodeZero(command.failureText.empty() ? "the tool failed"
                                                                         : command.failureText)(
                              outcome);
  if (!judged) return judged.error();
  // Truncated output is not a failure by itself. A caller that needs all of it must check the
  // flag, as the archive listing's rule does.
  return outcome;
}

}  // namespace vk
