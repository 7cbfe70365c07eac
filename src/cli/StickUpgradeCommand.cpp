// velkaro stick upgrade --disk N [--efi|--no-efi] [--yes] [--verify]: new boot files on a stick
// the program made earlier, the user's files kept (the tasks tkConfirmUpgrade and tkUpgradeStick).
// The confirmation task asks its questions here: --efi and --no-efi answer whether the EFI
// partition is added, --yes agrees to the upgrade; what no switch answers is asked on the
// terminal.
//
// velkaro stick restore --disk N [--yes]: the stick becomes a plain one-partition stick again
// (tkRestoreStick), after the USB page's question, asked on the terminal unless --yes.
#include <cstdio>
#include <iostream>
#include <string>

#include "StickTerminal.h"
#include "app/uAppConfig.h"
#include "app/uAppTexts.h"
#include "disk/uDiskIdentity.h"
#include "disk/uDiskManager.h"
#include "engine/uTaskKinds.h"
#include "engine/uTaskParams.h"
#include "engine/uTaskThread.h"
#include "engine/uUpgradeStickTexts.h"
#include "engine/uWorkThread.h"
#include "platform/Dispatcher.h"
#include "platform/Strings.h"

namespace vk::cli {

namespace {

enum class EfiChoice { Ask, Add, Leave };

struct UpgradeOptions {
  int disk = -1;
  EfiChoice efi = EfiChoice::Ask;
  bool yes = false;
  bool verify = false;
};

bool ParseDisk(const std::string& value, int& disk) {
  auto n = ParseInt(value);
  if (!n || *n < 0 || *n > 255) return false;
  disk = static_cast<int>(*n);
  return true;
}

bool ParseUpgrade(const std::vector<std::string>& args, UpgradeOptions& o) {
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--disk" && i + 1 < args.size()) {
      if (!ParseDisk(args[++i], o.disk)) return false;
    } else if (a == "--efi" || a == "--no-efi") {
      const EfiChoice choice = a == "--efi" ? EfiChoice::Add : EfiChoice::Leave;
      if (o.efi != EfiChoice::Ask && o.efi != choice) return false;
      o.efi = choice;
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

void Show(const std::string& text, const char* answer) {
  std::printf("%s %s\n", ForTerminal(text).c_str(), answer);
  std::fflush(stdout);
}

// The confirmation's boxes answered from the switches, else on the terminal.
TQuestionAnswer AnswerUpgrade(const TQuestion& question, const UpgradeOptions& o) {
  switch (question.Buttons) {
    case qbOk:
      // An information box: the confirmation refuses; its text is the end text as well.
      return qaOk;
    case qbYesNoCancel:
      // Whether the EFI partition is added.
      if (o.efi == EfiChoice::Add) return Show(question.Text, "[y/n/C] y (--efi)"), qaYes;
      if (o.efi == EfiChoice::Leave) return Show(question.Text, "[y/n/C] n (--no-efi)"), qaNo;
      if (o.yes) return Show(question.Text, "[y/n/C] n (--yes without --efi)"), qaNo;
      {
        std::printf("%s [y/n/C] ", ForTerminal(question.Text).c_str());
        std::fflush(stdout);
        std::string line;
        if (!std::getline(std::cin, line)) return std::printf("\n"), qaCancel;
        const std::string answer = Trim(line);
        if (EqualsNoCase(answer, "y") || EqualsNoCase(answer, "yes")) return qaYes;
        if (EqualsNoCase(answer, "n") || EqualsNoCase(answer, "no")) return qaNo;
        return qaCancel;
      }
    case qbOkCancel:
      // The stick has room for no EFI partition: a user who asked for one is not upgraded
      // without it.
      if (o.efi == EfiChoice::Add && question.Text.find("无法扩展EFI启动") != std::string::npos)
        return Show(question.Text, "[y/N] n (--efi: no room for the EFI partition)"), qaCancel;
      if (o.yes) return Show(question.Text, "[y/N] y (--yes)"), qaOk;
      return AskTerminal(question.Text) ? qaOk : qaCancel;
    case qbYesNo:
      if (o.yes) return Show(question.Text, "[y/N] y (--yes)"), qaYes;
      return AskTerminal(question.Text) ? qaYes : qaNo;
  }
  return qaCancel;
}

}  // namespace

int RunStickUpgrade(const std::vector<std::string>& args, const char* usage) {
  UpgradeOptions options;
  if (!ParseUpgrade(args, options)) {
    std::fputs(usage, stderr);
    return 2;
  }
  auto session = StickSession::Open();
  if (!session) return 1;
  TWorkThread& worker = session->worker();
  TDiskManager& disks = worker.DiskManager();
  const TDiskRef disk = ChooseStick(disks, options.disk);
  if (!disk) return 2;
  const std::string caption = DiskCaption(*disk);
  // The upgrade stops before its first change when the disk under the number is another one by
  // then.
  Result<TDiskIdentity> identity = ReadDiskIdentity(options.disk);
  if (!identity) return Refuse(caption + ": " + identity.error().text);

  WireTerminal(worker, [&](const TQuestion& q) { return AnswerUpgrade(q, options); });
  bool confirmed = false, ended = false;
  std::string refusal, error;
  worker.Events.OnConfirmUpgradeDone = [&](TTaskThread& task) {
    confirmed = task.Succeeded != 0;
    refusal = Trim(task.LastError());
  };
  worker.Events.OnUpgradeStickDone = [&](TTaskThread& task) {
    ended = true;
    error = Trim(task.LastError());
  };
  TUpgradeChoice upgrade;
  upgrade.disk = disk;
  upgrade.caption = caption;
  upgrade.verify = options.verify;
  upgrade.identity = *identity;
  if (Status started = worker.StartConfirmUpgrade(upgrade); !started) {
    std::fprintf(stderr, "velkaro stick: %s\n", started.error().text.c_str());
    return 1;
  }
  RunQueueToEnd(worker, session->dispatcher());
  if (!confirmed) {
    if (!refusal.empty()) return Refuse(caption + ": " + refusal);
    std::printf("velkaro stick: cancelled, nothing was written\n");
    return 2;
  }
  if (!ended) {
    std::fprintf(stderr, "velkaro stick: the upgrade ended without reporting its end\n");
    return 1;
  }
  if (!error.empty()) {
    std::fprintf(stderr, "velkaro stick: %s\n", ForTerminal(error).c_str());
    return 1;
  }
  std::printf("%s\n", kTextUpgradeDone);
  return 0;
}

int RunStickRestore(const std::vector<std::string>& args, const char* usage) {
  int number = -1;
  bool yes = false;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--disk" && i + 1 < args.size() && ParseDisk(args[i + 1], number)) {
      ++i;
    } else if (args[i] == "--yes") {
      yes = true;
    } else {
      number = -1;
      break;
    }
  }
  if (number < 0) {
    std::fputs(usage, stderr);
    return 2;
  }
  auto session = StickSession::Open();
  if (!session) return 1;
  TWorkThread& worker = session->worker();
  TDiskManager& disks = worker.DiskManager();
  const TDiskRef disk = ChooseStick(disks, number);
  if (!disk) return 2;

  // The USB page's question before a restore.
  const std::string question =
      texts::FormatText(kTextRestoreAsk, {DiskCaption(*disk), "\r\n", "\r\n"});
  std::printf("%s\n", kTextRestoreTitle);
  if (yes) {
    Show(question, "[y/N] y (--yes)");
  } else if (!AskTerminal(question)) {
    std::printf("velkaro stick: cancelled, nothing was written\n");
    return 2;
  }

  WireTerminal(worker, [yes](const TQuestion& q) {
    if (q.Buttons == qbOk) return qaOk;
    if (yes) return q.Buttons == qbYesNo ? qaYes : qaOk;
    return AskQuestion(nullptr, q);
  });
  bool ended = false;
  std::string error;
  worker.Events.OnRestoreStickDone = [&](TTaskThread& task) {
    ended = true;
    error = Trim(task.LastError());
  };
  if (Status started =
          worker.StartTask(tkRestoreStick, [&](TTaskThread& task) { task.Disk = disk; });
      !started) {
    std::fprintf(stderr, "velkaro stick: %s\n", started.error().text.c_str());
    return 1;
  }
  RunQueueToEnd(worker, session->dispatcher());
  if (!ended) {
    std::fprintf(stderr, "velkaro stick: the restore ended without reporting its end\n");
    return 1;
  }
  if (!error.empty()) {
    std::fprintf(stderr, "velkaro stick: %s\n", ForTerminal(error).c_str());
    return 1;
  }
  std::printf("%s\n", kTextRestoreDone);
  return 0;
}

}  // namespace vk::cli
