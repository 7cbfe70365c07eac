#include "engine/uConfirmUpgradeTask.h"

#include <cstdio>
#include <string>

#include "app/uAppTexts.h"
#include "engine/uTaskThread.h"
#include "engine/uUpgradeStickTexts.h"

namespace vk {

namespace {

constexpr const char* kBreak = "\r\n";

std::string Fill(const char* format, const std::string& caption, int breaks) {
  if (breaks == 3) return texts::FormatText(format, {caption, kBreak, kBreak, kBreak});
  return texts::FormatText(format, {caption, kBreak, kBreak});
}

// An information box with the main window's caption; the refusal's text stays as the task's.
void Inform(TTaskThread& task, const TConfirmUpgradeParts& parts, const char* text) {
  TQuestion box;
  box.Text = text;
  box.Buttons = qbOk;
  box.Default = qaOk;
  AskQuestion(parts.askQuestion, box);  // an information box has one answer
  task.SetLastError(text);
}

TQuestionAnswer Ask(const TConfirmUpgradeParts& parts, std::string text, TQuestionButtons buttons) {
  TQuestion question;
  question.Text = std::move(text);
  question.Caption = kTextUpgradeTitle;
  question.Buttons = buttons;
  question.Default = qaCancel;
  return AskQuestion(parts.askQuestion, question);
}

}  // namespace

void RunConfirmUpgrade(TTaskThread& task, const TConfirmUpgradeParts& parts) {
  const TConfirmUpgradeParams& confirm = task.ParamsAs<TConfirmUpgradeParams>();
  task.Succeeded = 0;
  const int number = task.DiskNumber();
  // 1. A stick that another program holds (or that is gone) is not upgraded.
  if (!task.Disk || parts.disks.IsDiskBusy(number)) {
    Inform(task, parts, kTextDeviceInUse);
    return;
  }
  // 2. The capacity answer for an upgrade, turned into its question.
  const std::string& d = confirm.DeviceCaption;
  bool efi = false;
  switch (parts.disks.CheckCapacity(number, cpUpgradeStick, parts.sizes)) {
    case 0:
      if (Ask(parts, Fill(kTextUpgradeAsk, d, 2), qbOkCancel) != qaOk) return;
      break;
    case 1:
      switch (Ask(parts, Fill(kTextUpgradeAskEfi, d, 2), qbYesNoCancel)) {
        case qaYes: efi = true; break;
        case qaNo: break;
        default: return;
      }
      break;
    case 2:
      if (Ask(parts, Fill(kTextUpgradeAskNoRoom, d, 3), qbOkCancel) != qaOk) return;
      break;
    case 4:
      Inform(task, parts, kTextUpgradeNotMade);
      return;
    default:
      break;
  }
  // 3. The upgrade, with an operation id of its own.
  TUpgradeStickParams upgrade;
  upgrade.Efi = efi;
  upgrade.OperationId = NewOperationId();
  upgrade.Verify = confirm.Verify;
  upgrade.Identity = confirm.Identity;
  // The user is told that the stick was left unchanged; the worker refuses the upgrade only in a
  // build without its handler, which is no reason a user can act on.
  if (!parts.startUpgrade || !parts.startUpgrade(task.Disk, upgrade)) {
    task.SetLastError(kTextUpgradeNotStarted);
    return;
  }
  task.Succeeded = 1;
}

}  // namespace vk
