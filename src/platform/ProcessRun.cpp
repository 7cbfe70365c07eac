// The system-independent half of captured runs (internal/ProcessRun.h) and the forms of it that
// older callers use: SpawnAndWait, RunAndCapture and RunAndCaptureWithInput are
// RunCapturedProgram with fixed options, so there is one way a program is waited for, timed out
// and ended.
#include "platform/internal/ProcessRun.h"

#include <algorithm>
#include <chrono>

#include "platform/Process.h"

namespace vk::platform {

namespace internal {

namespace {

// A process time-out is a matter of real time, so it is measured on the steady clock and not on
// the tick source that tests may replace (Clock.h).
uint64_t SteadyMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// The program's file name, for error texts: the whole command line may be long and hold paths
// that say nothing to the reader.
std::string ProgramName(const std::string& commandLine) {
  const std::vector<std::string> args = SplitCommandLine(commandLine);
  if (args.empty()) return "the program";
  const std::string& path = args.front();
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

OutputCollector::OutputCollector(size_t maxBytes, OutputLineHandler onLine)
    : maxBytes_(maxBytes), onLine_(std::move(onLine)) {}

void OutputCollector::Add(const char* data, size_t size) {
  const size_t room = maxBytes_ > output_.bytes.size() ? maxBytes_ - output_.bytes.size() : 0;
  const size_t keep = std::min(room, size);
  output_.bytes.append(data, keep);
  if (keep < size) output_.truncated = true;
  if (!onLine_) return;
  std::string_view rest(data, size);
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const size_t upTo = end == std::string_view::npos ? rest.size() : end;
    const size_t piece = std::min(upTo, kMaxLine - pending_.size());
    pending_.append(rest.data(), piece);
    rest.remove_prefix(piece);
    if (piece == upTo && end != std::string_view::npos) {
      rest.remove_prefix(1);  // the line end itself
      Deliver(pending_);
    } else if (pending_.size() == kMaxLine) {
      Deliver(pending_);
    }
  }
}

void OutputCollector::Finish() {
  if (onLine_ && !pending_.empty()) Deliver(pending_);
}

CapturedOutput OutputCollector::Take() { return std::move(output_); }

void OutputCollector::Deliver(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // The handler gets a view of the pending text, which is cleared only after the call returns.
  onLine_(line);
  pending_.clear();
}

Status CheckInput(const CaptureOptions& options) {
  if (options.input && options.input->size() > kMaxChildInput) {
    return MakeError(kErrInvalidParameter, "the input for the program is too long");
  }
  return Status::Ok();
}

uint64_t DeadlineOf(const CaptureOptions& options) {
  if (options.timeoutMs == kInfinite) return 0;
  return SteadyMs() + options.timeoutMs;
}

RunStop StopRequested(const CaptureOptions& options, uint64_t deadlineMs) {
  if (options.cancel && options.cancel->load() != 0) return RunStop::Cancelled;
  if (deadlineMs != 0 && SteadyMs() >= deadlineMs) return RunStop::TimedOut;
  return RunStop::None;
}

Error StoppedError(RunStop stop, const std::string& commandLine, uint32_t timeoutMs) {
  const std::string name = ProgramName(commandLine);
  if (stop == RunStop::Cancelled) {
    return MakeError(kErrCancelled, name + " was cancelled and has been ended");
  }
  return MakeError(kErrTimeout, name + " did not end within " + std::to_string(timeoutMs) +
                                    " ms and has been ended");
}

}  // namespace internal

Result<uint32_t> SpawnAndWait(const std::string& commandLine, int show, uint32_t timeoutMs,
                              const std::string& workDir) {
  if (timeoutMs == 0) {
    if (Status started = internal::StartUnwaited(commandLine, show, workDir); !started)
      return started.error();
    return 0u;
  }
  CaptureOptions options;
  options.workDir = workDir;
  options.timeoutMs = timeoutMs;
  options.maxBytes = 0;
  options.show = show;
  CapturedRun run = RunCapturedProgram(commandLine, options);
  if (!run.status) return run.status.error();
  return run.output.exitCode;
}

Result<CapturedOutput> RunAndCapture(const std::string& commandLine, const std::string& workDir,
                                     size_t maxBytes) {
  CaptureOptions options;
  options.workDir = workDir;
  options.maxBytes = maxBytes;
  CapturedRun run = RunCapturedProgram(commandLine, options);
  if (!run.status) return run.status.error();
  return std::move(run.output);
}

Result<CapturedOutput> RunAndCaptureWithInput(const std::string& commandLine,
                                              const std::string& workDir, size_t maxBytes,
                                              const std::string& input) {
  CaptureOptions options;
  options.workDir = workDir;
  options.maxBytes = maxBytes;
  options.input = input;
  CapturedRun run = RunCapturedProgram(commandLine, options);
  if (!run.status) return run.status.error();
  return std::move(run.output);
}

}  // namespace vk::platform
