// What the stick subcommands (make, upgrade, restore) share on the terminal: how a disk is named,
// the refusals before anything is written, the yes/no prompt, and running the worker until its
// queue is empty while the progress lines are printed and the task's questions are answered on
// the main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/uAppConfig.h"
#include "disk/uDiskInfo.h"
#include "engine/uQuestionBox.h"
#include "engine/uWorkThread.h"
#include "platform/Dispatcher.h"

namespace vk {
class TDiskManager;
}  // namespace vk

namespace vk::cli {

// What each stick subcommand works with: the main thread's dispatcher, the program's
// configuration, the background worker on both, and the worker's disk inventory read once.
class StickSession {
 public:
  // Prints "velkaro stick: " and the reason, and answers null, when the main thread's
  // dispatcher cannot be made.
  static std::unique_ptr<StickSession> Open();

  platform::Dispatcher& dispatcher() { return *dispatcher_; }
  TAppConfig& config() { return config_; }
  TWorkThread& worker() { return worker_; }

 private:
  explicit StickSession(std::unique_ptr<platform::Dispatcher> dispatcher);

  // Declared in the order they must be made: the worker uses both others.
  std::unique_ptr<platform::Dispatcher> dispatcher_;
  TAppConfig config_;
  TWorkThread worker_;
};

// How the disk is named to the user: number, vendor and product, size.
std::string DiskCaption(const TDiskInfo& disk);

// A text of the program's as the terminal shows it: its "\r\n" line breaks as "\n".
std::string ForTerminal(const std::string& text);

// Prints "velkaro stick: TEXT" to the error output; the exit code of a refusal, 2.
int Refuse(const std::string& text);

// The listed, removable disk `number` that holds neither the system nor the program. On a
// refusal prints its reason and answers null; nothing has been written then.
TDiskRef ChooseStick(TDiskManager& disks, int number);

// One answer from the terminal: true for y/yes (any case); anything else, and the end of the
// input, is No.
bool AskTerminal(const std::string& prompt);

// Prints the task's progress records as lines and answers its questions with `answer`, which
// runs on the main thread (the terminal's owner). A question that cannot reach the main thread
// takes the safe answer.
void WireTerminal(TWorkThread& worker, std::function<TQuestionAnswer(const TQuestion&)> answer);

// Starts the worker's loop and waits, running the main thread's calls, until every queued task
// (with the tasks they queued themselves) has ended; then stops the loop.
void RunQueueToEnd(TWorkThread& worker, platform::Dispatcher& dispatcher);

// "stick upgrade" and "stick restore" (StickUpgradeCommand.cpp), given the stick command's
// arguments and its usage text; they answer the exit code (0 success, 1 failure, 2 refusal or
// decline).
int RunStickUpgrade(const std::vector<std::string>& args, const char* usage);
int RunStickRestore(const std::vector<std::string>& args, const char* usage);

}  // namespace vk::cli
