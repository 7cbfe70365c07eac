// ToolRunner: the one way the adapters run an external tool (docs/tool-runner.md). A run is
//
//   1. the tool file is verified: against the hash list (the project's own tools), for existence
//      (a tool the adapter unpacked itself, or 7-Zip), or not at all;
//   2. the command line is built: the tool's path in quotes, then every argument quoted by the
//      Windows rules (platform::QuoteArgument) when it needs it, so a blank, a quote or a shell
//      character inside an argument never splits it or reaches a command interpreter;
//   3. the tool runs: hidden (or shown as asked), in its working folder, always with its output
//      captured (no tool writes to the console), optionally with a time-out, a cancel flag, a
//      handler for its lines while it runs and text on its standard input (how a secret reaches
//      a tool without standing on its command line);
//   4. the outcome is judged by the adapter's rule (exit code 0, empty output, a mark in the
//      output, the tool's log, ...). A rule's failure text is the adapter's text first, then the
//      tool's own words (ToolFailureText).
//
// The answer is the outcome (exit code, captured output) when the rule accepted it, otherwise an
// Error with the failure's text: kFileVerifyError when the tool did not verify, the start's error
// (prefixed by the command's failure text) when it could not run, ran out of time (code 258) or
// was cancelled (code 1223), or the rule's own error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Process.h"
#include "platform/Result.h"
#include "tooling/uToolPrograms.h"

namespace vk {

class TAppConfig;

// What the tool did, as far as the runner saw it.
struct ToolOutcome {
  uint32_t exitCode = 0;
  std::string output;      // the captured output, decoded as the command's capture says
  bool truncated = false;  // the tool wrote more than the capture limit
  // The output's lines without their line ends ("\r\n" or "\n").
  std::vector<std::string> Lines() const;
  // The last line of the output that is not blank, trimmed; "" when there is none.
  std::string LastLine() const;
};

// An adapter's rule: accepts an outcome (ok) or says why it is a failure.
using ToolJudge = std::function<Status(const ToolOutcome& outcome)>;

// The failure text of a rule: `error` as it is (callers and tests match it as a prefix), then ": "
// and the tool's own words: the last non-blank line of its output, or, when it printed nothing,
// "exit code N" (hexadecimal from 0x80000000 on, where exit codes are the system's status values
// such as 0xC0000005 for a crash). An empty `error` gives the tool's words alone.
std::string ToolFailureText(const std::string& error, const ToolOutcome& outcome);

// The usual rules. `error` is the operation's failure text.
// The exit code is 0; otherwise ToolFailureText(error).
ToolJudge ExpectExitCodeZero(std::string error);
// Any exit code: the run itself is the success (an editor the user closes as he likes).
ToolJudge AcceptAnyExit();
// The tool printed nothing; otherwise the output itself is the error text.
ToolJudge ExpectEmptyOutput();
// The output contains `mark` in any letter case; otherwise ToolFailureText(error).
ToolJudge ExpectOutputContains(std::string mark, std::string error);

enum class ToolVerify {
  HashList,  // the tool's fingerprint in the hash list must match (TAppConfig::VerifyFile)
  Exists,    // the file must exist (a tool the adapter unpacked itself, 7-Zip)
  None,
};

// Every run captures standard output and error together in one pipe; the value says how the
// adapter takes them.
enum class ToolCapture {
  None,      // the adapter does not read them; they are decoded as AnsiText for the failure texts
  AnsiText,  // decoded from the ANSI code page
  Bytes,     // as the tool wrote them
};

struct ToolCommand {
  std::string tool;                    // the tool file; always quoted on the command line
  std::vector<std::string> arguments;  // one argument each, quoted when it needs it

  ToolVerify verify = ToolVerify::HashList;
  // The error text when a ToolVerify::Exists check fails (default: the file's name and
  // "does not exist"). A failed hash-list check is always kFileVerifyError.
  std::string missingText;

  // The working folder when it exists; otherwise, for a command without arguments, the tool's
  // own folder; otherwise the current folder (the rule of RunProcess).
  std::string workDir;
  // How the windows the tool makes itself show (an editor the user works in); a console tool
  // never gets a console window.
  int show = platform::kShowHide;
  // kInfinite waits without limit. A time-out ends the tool and everything it started (Linux: its
  // process group; Windows: its job object) and fails with code 258.
  uint32_t timeoutMs = platform::kInfinite;
  // Set by any thread, ends the tool as a time-out does; the run fails with code 1223.
  platform::CancelFlag cancel;

  ToolCapture capture = ToolCapture::None;
  size_t captureLimit = 65535;        // bytes kept of the output
  std::optional<std::string> input;  // standard input, then its end (at most kMaxChildInput)
  // Called on the running thread with each line of the output while the tool runs, decoded as
  // `capture` says (None: as AnsiText), without the line end; every line, also beyond
  // captureLimit.
  std::function<void(const std::string& line)> onLine;

  // Put with ": " before the error of a tool that could not be started, ran out of time or was
  // cancelled (the error keeps its code); empty: the start's error as it is. The last line the
  // tool printed before it was ended follows that error after ": ".
  std::string failureText;
  // When set, makes the error of a tool that could not be started, ran out of time or was
  // cancelled instead (an adapter that shows the system's message for the start's code).
  std::function<Error(const Error& start)> startFailure;
  // The rule; empty means ExpectExitCodeZero(failureText or "the tool failed").
  ToolJudge judge;
};

// The failure of a tool file that does not verify against the hash list.
Error ToolVerifyError();
bool IsToolVerifyError(const Error& error);

class ToolRunner {
 public:
  // The configuration (hash list) must outlive the runner.
  explicit ToolRunner(const TAppConfig& config);

  // Verifies, runs and judges the command (see the file's comment).
  Result<ToolOutcome> Run(const ToolCommand& command) const;
  // Step 1 alone: the command's tool file as `verify` asks.
  Status Verify(const ToolCommand& command) const;

  // The command line the tool is started with.
  static std::string CommandLine(const ToolCommand& command);

 private:
  const TAppConfig& config_;
};

// The Status of a Result, for operations that keep only the success or the failure.
template <class T>
Status StatusOf(const Result<T>& result) {
  if (result) return Status::Ok();
  return result.error();
}

}  // namespace vk
