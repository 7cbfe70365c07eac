// velkaro stick make --disk N [--mode hdd|zip] [--fs fat32|exfat|ntfs] [--efi] [--scheme 0|1]
// [--yes] [--verify]: a new boot stick on disk N (the task tkMakeStick with its automatic
// retries), with its progress as lines. The disk must be a listed removable disk that holds
// neither the system nor the program; the user confirms on the terminal, naming the disk, unless
// --yes, and the task's questions are asked there too (--yes answers them all Yes).
// "stick upgrade" and "stick restore" are in StickUpgradeCommand.cpp.
#include <cstdio>
#include <iostream>
#include <string>

#include "CliCommands.h"
#include "CliTaskRun.h"
#include "StickTerminal.h"
#include "app/uAppConfig.h"
#include "app/uFormatFunctions.h"
#include "disk/uDiskIdentity.h"
#include "disk/uDiskManager.h"
#include "engine/uMakeStickTask.h"
#include "engine/uMakeStickTexts.h"
#include "engine/uQuestionBox.h"
#include "engine/uTaskKinds.h"
#include "engine/uTaskParams.h"
#include "engine/uTaskRetry.h"
#include "engine/uTaskThread.h"
#include "engine/uWorkThread.h"
#include "platform/Clock.h"
#include "platform/Dispatcher.h"
#include "platform/Strings.h"
#include "platform/Sync.h"

namespace vk::cli {

namespace {

constexpr const char* kUsage =
    "usage: velkaro stick make --disk N [--mode hdd|zip] [--fs fat32|exfat|ntfs] [--efi]\n"
    "                          [--scheme 0|1] [--yes] [--verify]\n"
    "       velkaro stick upgrade --disk N [--efi|--no-efi] [--yes] [--verify]\n"
    "       velkaro stick restore --disk N [--yes]\n";

// The USB page's texts for a new stick (its confirmation and its capacity answers).
constexpr const char* kTextNoRoomForEfi =
    "U盘空间不足，无法扩展EFI启动。若需要支持EFI启动，请使用更大容量U盘制作。";

struct StickOptions {
  int disk = -1;
  uint8_t mode = smHdd;
  uint8_t fileSystem = 0;
  bool efi = false;
  std::optional<uint8_t> scheme;
  bool yes = false;
  bool verify = false;
};

// False on a malformed command line.
bool ParseOptions(const Args& args, StickOptions& o) {
  if (args.empty() || args[0] != "make") return false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--disk" && hasValue) {
      auto n = ParseInt(args[++i]);
      if (!n || *n < 0 || *n > 255) return false;
      o.disk = static_cast<int>(*n);
    } else if (a == "--mode" && hasValue) {
      const std::string& v = args[++i];
      if (v == "hdd") {
        o.mode = smHdd;
      } else if (v == "zip") {
        o.mode = smZip;
      } else {
        return false;
      }
    } else if (a == "--fs" && hasValue) {
      const std::string& v = args[++i];
      if (v == "fat32") {
        o.fileSystem = 0;
      } else if (v == "exfat") {
        o.fileSystem = 1;
      } else if (v == "ntfs") {
        o.fileSystem = 2;
      } else {
        return false;
      }
    } else if (a == "--scheme" && hasValue) {
      const std::string& v = args[++i];
      if (v != "0" && v != "1") return false;
      o.scheme = static_cast<uint8_t>(v[0] - '0');
    } else if (a == "--efi") {
      o.efi = true;
    } else if (a == "--yes") {
      o.yes = true;
    } else if (a == "--verify") {
      o.verify = true;
    } else {
      return false;
    }
  }
  return o.disk >= 0;
}

// The task's question boxes on the terminal; Yes/No questions take y or n, the others the same
// way with No standing for Cancel.
TQuestionAnswer AnswerOnTerminal(const TQuestion& question, bool yes) {
  const bool positive = [&] {
    if (yes) {
      std::printf("%s [y/N] y (--yes)\n", question.Text.c_str());
      std::fflush(stdout);
      return true;
    }
    return AskTerminal(question.Text);
  }();
  switch (question.Buttons) {
    case qbYesNo: return positive ? qaYes : qaNo;
    case qbYesNoCancel: return positive ? qaYes : qaCancel;
    case qbOkCancel: return positive ? qaOk : qaCancel;
    case qbOk: return qaOk;
  }
  return qaNo;
}

}  // namespace

int RunStick(const Args& args) {
  if (!args.empty() && args[0] == "upgrade") return RunStickUpgrade(args, kUsage);
  if (!args.empty() && args[0] == "restore") return RunStickRestore(args, kUsage);
  StickOptions options;
  if (!ParseOptions(args, options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  auto session = StickSession::Open();
  if (!session) return 1;
  TAppConfig& config = session->config();
  TWorkThread& worker = session->worker();
  TDiskManager& disks = worker.DiskManager();

  // The refusals: nothing has been written when any of them applies.
  const TDiskRef disk = ChooseStick(disks, options.disk);
  if (!disk) return 2;
  const std::string caption = DiskCaption(*disk);
  const TBranchSizes sizes = SelectedBranchSizes(config);
  switch (disks.CheckCapacity(options.disk, cpNewStick, sizes)) {
    case 3: return Refuse(caption + ": " + kTextStickTooSmall);
    case 2:
      if (options.efi) return Refuse(caption + ": " + kTextNoRoomForEfi);
      break;
    default: break;
  }

  // What the user confirms is this disk as it is now; the task stops before its first write
  // when the disk under the number is another one by then.
  Result<TDiskIdentity> identity = ReadDiskIdentity(options.disk);
  if (!identity) return Refuse(caption + ": " + identity.error().text);
  // The window's question, its lines on the terminal's lines.
  std::printf("%s\n", kTextEraseTitle);
  const std::string question = texts::FormatText(kTextEraseAsk, {caption, "\n", "\n"});
  if (options.yes) {
    std::printf("%s y (--yes)\n", question.c_str());
  } else if (!AskTerminal(question)) {
    std::printf("velkaro stick: cancelled, nothing was written\n");
    return 2;
  }
  std::fflush(stdout);

  const bool yes = options.yes;
  worker.Hooks.askQuestion = [yes, &worker](const TQuestion& question) {
    // The terminal belongs to the main thread, which prints the progress lines.
    TQuestionAnswer answer = qaNo;
    if (!worker.Synchronize([&] { answer = AnswerOnTerminal(question, yes); })) return qaNo;
    return answer;
  };
  ProgressPrinter printer(stdout);
  worker.Events.OnProgress = [&](const TTaskProgress& record) {
    printer.Show(record.StatusText, record.Position, record.Max, platform::TickCount(),
                 record.BytesWritten);
  };
  bool ended = false;
  std::string error;
  worker.Events.OnMakeStickDone = [&](TTaskThread& task) {
    ended = true;
    error = Trim(task.LastError());
  };
  const uint8_t scheme = options.scheme.value_or(DefaultScheme(config.DefaultMode));
  TStickChoice stick;
  stick.disk = disk;
  stick.mode = options.mode;
  stick.scheme = scheme;
  stick.fileSystem = options.fileSystem;
  stick.efi = options.efi;
  stick.verify = options.verify;
  stick.identity = *identity;
  if (Status started = worker.StartMakeStick(stick); !started) {
    std::fprintf(stderr, "velkaro stick: %s\n", started.error().text.c_str());
    return 1;
  }
  worker.SetRunning(true);
  // The automatic retries are queued by the worker before the failed attempt is freed, so the
  // queue empties only after the chain's last attempt.
  platform::PumpUntil(&session->dispatcher(), [&] { return worker.QueuedTasks() == 0; }, 10);
  worker.SetRunning(false);
  if (!ended) {
    std::fprintf(stderr, "velkaro stick: the build ended without reporting its end\n");
    return 1;
  }
  if (!error.empty()) {
    std::fprintf(stderr, "velkaro stick: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s\n", kTextStickMade);
  return 0;
}

}  // namespace vk::cli
