// The parts of a captured run that do not depend on the system: the output collector both
// implementations of RunCapturedProgram feed, the texts of a run that was ended, and the start
// without waiting that each system provides for SpawnAndWait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Process.h"
#include "platform/Result.h"

namespace vk::platform::internal {

// Receives the output of a child as it is read: keeps the first maxBytes bytes (marking the rest
// as truncated) and hands every complete line to the line handler at once.
class OutputCollector {
 public:
  // The longest line handed over in one piece; a child that writes without line ends (progress
  // dots) must not make the pending line grow without bound.
  static constexpr size_t kMaxLine = 65536;

  OutputCollector(size_t maxBytes, OutputLineHandler onLine);

  void Add(const char* data, size_t size);
  // The output has ended: a last line without a line end is handed over.
  void Finish();
  // What was kept; the exit code is the caller's to fill.
  CapturedOutput Take();

 private:
  void Deliver(std::string_view line);

  size_t maxBytes_;
  OutputLineHandler onLine_;
  CapturedOutput output_;
  std::string pending_;  // the line begun but not yet ended (only with a line handler)
};

// The options' input fits what a child is promised to receive without waiting (kMaxChildInput);
// otherwise the error, before anything is started.
Status CheckInput(const CaptureOptions& options);

// Why a run was ended before the child ended by itself.
enum class RunStop { None, TimedOut, Cancelled };

// The stop the options ask for now: the cancel flag is set, or the deadline (a steady-clock
// millisecond count, 0 for none) has passed.
RunStop StopRequested(const CaptureOptions& options, uint64_t deadlineMs);
// The deadline of a run that starts now (0 for none).
uint64_t DeadlineOf(const CaptureOptions& options);

// The error of a run that was ended: kErrTimeout or kErrCancelled with a text naming the program.
Error StoppedError(RunStop stop, const std::string& commandLine, uint32_t timeoutMs);

// Starts the command line without waiting for it and without taking its output (the start-only
// form of SpawnAndWait); the system's text when it cannot be started. On Linux the child is
// reaped in the background so that it does not stay a zombie.
Status StartUnwaited(const std::string& commandLine, int show, const std::string& workDir);

}  // namespace vk::platform::internal
