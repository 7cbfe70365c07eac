#include "CliTaskRun.h"


#include "app/uAppConfig.h"
#include "engine/uTaskProgress.h"
#include "engine/uTaskThread.h"
#include "engine/uWorkThread.h"
#include "platform/Clock.h"
#include "platform/Dispatcher.h"

namespace vk::cli {

namespace {

std::string Duration(uint64_t ms) {
  const uint64_t s = ms / 1000;
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%lluh%02llum", static_cast<unsigned long long>(s / 3600),
                  static_cast<unsigned long long>(s / 60 % 60));
  } else {
    std::snprintf(text, sizeof text, "%llum%02llus", static_cast<unsigned long long>(s / 60),
                  static_cast<unsigned long long>(s % 60));
  }
  return text;
}

}  // namespace

std::string ProgressPrinter::Line(const std::string& text, int64_t percent, uint64_t elapsedMs,
                                  int64_t bytes, uint64_t writingMs) const {
  char head[16];
  std::snprintf(head, sizeof head, "[%3lld%%] ", static_cast<long long>(percent));
  std::string line = head + text + "  (" + Duration(elapsedMs);
  // Speed and time left need a moved bar and a measurable time.
  if (percent > 0 && percent < 100 && elapsedMs >= 1000) {
    char speed[64];
    if (bytes > 0 && writingMs >= 200) {
      const double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
      std::snprintf(speed, sizeof speed, ", %.1f MiB/s, %.0f MiB written",
                    mib * 1000.0 / static_cast<double>(writingMs), mib);
    } else {
      const double perMinute =
          static_cast<double>(percent) * 60000.0 / static_cast<double>(elapsedMs);
      std::snprintf(speed, sizeof speed, ", %.1f%%/min", perMinute);
    }
    const uint64_t left = elapsedMs * static_cast<uint64_t>(100 - percent) /
                          static_cast<uint64_t>(percent);
    line += speed + std::string(", about ") + Duration(left) + " left";
  }
  return line + ")";
}

void ProgressPrinter::Show(const std::string& text, int64_t position, int64_t max,
                           uint64_t nowMs, int64_t bytes) {
  if (!started_) {
    started_ = true;
    startMs_ = nowMs;
    countStartMs_ = nowMs;
  }
  // The write speed is measured from the last record that came before the count began.
  if (bytes == 0) countStartMs_ = nowMs;
  const int64_t percent = max > 0 ? position * 100 / max : 0;
  const bool moreBytes = bytes > lastBytes_ && nowMs - lastLineMs_ >= 2000;
  if (text == lastText_ && percent == lastPercent_ && !moreBytes) return;
  lastText_ = text;
  lastPercent_ = percent;
  lastBytes_ = bytes;
  lastLineMs_ = nowMs;
  std::fprintf(out_, "%s\n",
               Line(text, percent, nowMs - startMs_, bytes, nowMs - countStartMs_).c_str());
  std::fflush(out_);
}

Status RunTaskToEnd(TAppConfig& config, uint8_t kind,
                    const std::function<void(TTaskThread&)>& fill,
                    const std::function<void(TWorkThread&)>& prepare, bool showProgress) {
  auto dispatcher = platform::Dispatcher::Create();
  if (!dispatcher) return dispatcher.error();
  TWorkThread worker(config, **dispatcher);
  if (prepare) prepare(worker);
  ProgressPrinter printer(stdout);
  if (showProgress) {
    worker.Events.OnProgress = [&](const TTaskProgress& record) {
      printer.Show(record.StatusText, record.Position, record.Max, platform::TickCount(),
                   record.BytesWritten);
    };
  }
  // The outcome is the started task's own; the tasks it may queue on its way end with theirs.
  std::string error;
  bool ended = false;
  worker.Events.OnTaskEnded = [&](TTaskThread& task) {
    if (task.Kind != kind) return;
    ended = true;
    error = task.LastError();
  };
  if (Status started = worker.StartTask(kind, fill); !started) return started;
  worker.SetRunning(true);
  // The task's end reaches the main thread through the dispatcher; the wait pumps its calls.
  // A task that ends without signalling (the worker frees it) ends the wait too.
  platform::PumpUntil(dispatcher->get(), [&] { return worker.QueuedTasks() == 0; }, 10);
  worker.SetRunning(false);
  // Only a cancelled task ends without its end; what it did is then not known.
  if (!ended) return MakeError("the task was cancelled before its end");
  if (!error.empty()) return MakeError(error);
  return Status::Ok();
}

}  // namespace vk::cli
