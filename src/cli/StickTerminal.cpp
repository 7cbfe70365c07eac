/*
 * Carries the stick subcommands between the command line and the worker. Upgrade and restore open
 * a session, which scans the disks once, turn the disk number into an accepted disk, wire the
 * question and progress handlers, queue their task and then run the queue. Questions raised by a
 * task cross to the main thread, which answers them while RunQueueToEnd pumps its calls.
 */
#include "StickTerminal.h"

#include <cstdio>
#include <iostream>
#include <memory>

#include "CliTaskRun.h"
#include "app/uFormatFunctions.h"
#include "disk/uDiskManager.h"
#include "engine/uMakeStickTexts.h"
#include "engine/uTaskProgress.h"
#include "engine/uWorkThread.h"
#include "platform/Clock.h"
#include "platform/Dispatcher.h"
#include "platform/Strings.h"

namespace vk::cli {

StickSession::StickSession(std::unique_ptr<platform::Dispatcher> dispatcher)
    : dispatcher_(std::move(dispatcher)),
      config_(TAppEnvironment::OfProcess({})),
      worker_(config_, *dispatcher_) {
  TDiskManager& disks = worker_.DiskManager();
  disks.Refresh();
  disks.ReadLayoutsAndMarkNew({});
}

std::unique_ptr<StickSession> StickSession::Open() {
  auto dispatcher = platform::Dispatcher::Create();
  if (!dispatcher) {
    std::fprintf(stderr, "velkaro stick: %s\n", dispatcher.error().text.c_str());
    return nullptr;
  }
  // The constructor is private, so std::make_unique could not reach it.
  return std::unique_ptr<StickSession>(new StickSession(std::move(dispatcher).value()));
}

std::string DiskCaption(const TDiskInfo& disk) {
  return "(hd" + std::to_string(disk.Number) + ") " + disk.Name + " (" +
         FormatSize(static_cast<int64_t>(disk.Size)) + ")";
}

std::string ForTerminal(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a '\r' directly before '\n' is dropped: "a\r\nb" becomes "a\nb", while a lone '\r'
    // stays.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

int Refuse(const std::string& text) {
  std::fprintf(stderr, "velkaro stick: %s\n", ForTerminal(text).c_str());
  return 2;
}

TDiskRef ChooseStick(TDiskManager& disks, int number) {
  const TDiskRef disk = disks.Find(number);
  if (!disk) {
    Refuse("disk " + std::to_string(number) + " is not listed (see velkaro disks)");
    return nullptr;
  }
  const std::string caption = DiskCaption(*disk);
  // Tested before the disk class, so a protected fixed disk is refused as protected, not as fixed.
  if (disk->IsProtected()) {
    Refuse(caption + ": " + std::string(kTextStickDiskProtected));
    return nullptr;
  }
  if (disk->DiskClass != dcRemovable) {
    Refuse(caption + " is a fixed disk; only a removable disk can be a boot stick");
    return nullptr;
  }
  return disk;
}

bool AskTerminal(const std::string& prompt) {
  std::printf("%s [y/N] ", ForTerminal(prompt).c_str());
  std::fflush(stdout);
  std::string line;
  if (!std::getline(std::cin, line)) {
    // No Enter was echoed at the end of input, so this ends the prompt's line.
    std::printf("\n");
    return false;
  }
  const std::string answer = Trim(line);
  return EqualsNoCase(answer, "y") || EqualsNoCase(answer, "yes");
}

void WireTerminal(TWorkThread& worker, std::function<TQuestionAnswer(const TQuestion&)> answer) {
  // The hook outlives this call and keeps its own copy of `answer`; whatever `answer` captured by
  // reference must live until the queue has run.
  worker.Hooks.askQuestion = [&worker, answer](const TQuestion& question) {
    TQuestionAnswer given = AskQuestion(nullptr, question);
    if (!worker.Synchronize([&] { given = answer(question); })) return AskQuestion(nullptr, question);
    return given;
  };
  // Shared, because the handler is used after this function returns and a std::function must be
  // copyable.
  auto printer = std::make_shared<ProgressPrinter>(stdout);
  worker.Events.OnProgress = [printer](const TTaskProgress& record) {
    printer->Show(record.StatusText, record.Position, record.Max, platform::TickCount(),
                  record.BytesWritten);
  };
}

void RunQueueToEnd(TWorkThread& worker, platform::Dispatcher& dispatcher) {
  // The first task must be queued before this call: with an empty queue the wait's condition
  // already holds.
  worker.SetRunning(true);
  // A task that queues another (a retry, the upgrade after its confirmation) does so before it
  // ends, so the queue empties only after the last of them.
  platform::PumpUntil(&dispatcher, [&] { return worker.QueuedTasks() == 0; }, 10);
  worker.SetRunning(false);
}

}  // namespace vk::cli
