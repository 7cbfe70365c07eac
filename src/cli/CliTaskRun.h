// Running one task of the engine from the command line: a worker on a dispatcher of the main
// thread, the task started and waited for, its progress printed, its end text turned into the
// exit code. Ctrl+C is not caught: the process ends and the task's children with it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/Result.h"

namespace vk {
class TAppConfig;
class TTaskThread;
class TWorkThread;
struct TTaskProgress;
}  // namespace vk

namespace vk::cli {

// Prints progress records as lines: the percentage, the step's text, the time since the start
// and, once the bar has moved, the speed and the estimated time left. The speed is the write
// speed in MiB/s where the task counts the bytes it puts on its disk (measured from the moment
// the count started), else the bar's speed in percent per minute. A line is printed when the
// text changes, the bar has moved by a whole percent, or the byte count has grown and the last
// line is two seconds old.
class ProgressPrinter {
 public:
  explicit ProgressPrinter(FILE* out) : out_(out) {}
  // `nowMs` is a monotonic clock reading; the first record starts the clock. `bytes` is the
  // task's count of bytes written (0: none counted).
  void Show(const std::string& text, int64_t position, int64_t max, uint64_t nowMs,
            int64_t bytes = 0);
  // The line of a record as Show prints it (no line end): `elapsedMs` since the task's start,
  // `bytes` written within the last `writingMs`.
  std::string Line(const std::string& text, int64_t percent, uint64_t elapsedMs, int64_t bytes = 0,
                   uint64_t writingMs = 0) const;

 private:
  FILE* out_;
  bool started_ = false;
  uint64_t startMs_ = 0;
  std::string lastText_;
  int64_t lastPercent_ = -1;
  uint64_t lastLineMs_ = 0;
  int64_t lastBytes_ = 0;
  uint64_t countStartMs_ = 0;  // the last record before the count began to grow
};

// Runs task `kind` in a worker of `config`: `fill` sets the task's disk and parameters,
// `prepare` (may be empty) adjusts the worker's adapters before the start. Prints the progress
// when `showProgress`. Fails with the task's end text, or with the reason the task could not be
// started.
Status RunTaskToEnd(TAppConfig& config, uint8_t kind,
                    const std::function<void(TTaskThread&)>& fill,
                    const std::function<void(TWorkThread&)>& prepare, bool showProgress);

}  // namespace vk::cli
