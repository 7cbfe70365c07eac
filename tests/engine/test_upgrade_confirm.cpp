// The confirmation of an upgrade (tkConfirmUpgrade) on the chosen one of three image disks: each
// answer of the capacity check turns into its box with the exact text, title, buttons and default,
// and the user's answer decides whether and how the upgrade is started. A stick the program did
// not make and a stick another program holds are refused with their information box, and nothing
// on any disk changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "disk/uDiskManager.h"
#include "disk/uGDiskClass.h"
#include "disk/uPartitionManager.h"
#include "engine/UpgradeTestSupport.h"
#include "engine/uConfirmUpgradeTask.h"
#include "engine/uTaskKinds.h"
#include "engine/uUpgradeStickTexts.h"
#include "fs/fat/FatVolume.h"
#include "platform/PhysicalDisk.h"
#include "platform/RawFile.h"
#include "support/TestSupport.h"

namespace vk::test {

namespace {

constexpr const char* kCaption = "(hd1) Velkaro StickB (256 MB)";

std::string Fill(const char* format, int breaks) {
  char text[1024];
  if (breaks == 3)
    std::snprintf(text, sizeof text, format, kCaption, "\r\n", "\r\n", "\r\n");
  else
    std::snprintf(text, sizeof text, format, kCaption, "\r\n", "\r\n");
  return text;
}

struct ConfirmOutcome {
  std::vector<TQuestion> asked;
  std::optional<TUpgradeStickParams> started;
  uint8_t succeeded = 0;
  std::string error;
};

// Runs the confirmation on the test's thread; `answer` answers its boxes, the upgrade it starts is
// recorded instead of run.
ConfirmOutcome Confirm(StickTaskRig& rig, const std::function<TQuestionAnswer(const TQuestion&)>& answer) {
  ConfirmOutcome out;
  TConfirmUpgradeParams params;
  params.DeviceCaption = kCaption;
  auto task = NewKindTask(rig, tkConfirmUpgrade, params);
  TConfirmUpgradeParts parts{rig.worker().DiskManager(), SelectedBranchSizes(rig.config()),
                             [&](const TQuestion& q) {
                               out.asked.push_back(q);
                               return answer(q);
                             },
                             [&](TDiskRef disk, const TUpgradeStickParams& upgrade) -> Status {
                               EXPECT_EQ(disk->Number, StickTaskRig::kChosen);
                               out.started = upgrade;
                               return Status::Ok();
                             }};
  RunConfirmUpgrade(*task, parts);
  out.succeeded = task->Succeeded;
  out.error = task->LastError();
  return out;
}

// Fills the data partition of the chosen disk with one file of `mib` MiB, through the project's
// own FAT code (the rig's disks are image files; this is how the user's files take its room).
void FillDataPartition(StickTaskRig& rig, uint64_t mib) {
  const TPartitionInfo* data = rig.worker().PartitionManager().Item(StickTaskRig::kChosen, 0);
  ASSERT_NE(data, nullptr);
  auto disk = platform::PhysicalDisk::Open(StickTaskRig::kChosen, platform::DiskAccess::ReadWrite);
  ASSERT_TRUE(disk.ok()) << disk.error().text;
  auto fat = bootmedia::fat::FatVolume::Open(**disk, data->Start, data->Length);
  ASSERT_TRUE(fat.ok()) << fat.error().text;
  const std::string chunk(1 << 20, 'u');
  ASSERT_TRUE((*fat)->AddFile("用户文件.bin", mib << 20, [&](uint64_t, void* buffer, size_t n) {
                      std::memcpy(buffer, chunk.data(), std::min(n, chunk.size()));
                      return Status::Ok();
                    }).ok());
  ASSERT_TRUE((*disk)->Flush().ok());
  disk->reset();
  rig.Rescan();
}

}  // namespace

// The three questions and their answers: with an EFI partition of the branch's size (answer 0),
// without one but room for it (1), without room (2). The confirmation never writes, so the cases
// of one stick share it; each confirmation makes an operation id of its own.
TEST(UpgradeConfirm, CapacityQuestionsAndAnswers) {
  struct Answer {
    TQuestionAnswer given;
    bool starts;
    bool startsWithEfi;
  };
  const struct {
    const char* name;
    bool efi;           // the stick was made with its EFI partition
    uint64_t fillMiB;   // user files on the data partition
    uint64_t diskMiB;
    std::string text;
    TQuestionButtons buttons;
    std::vector<Answer> answers;
  } sticks[] = {
      {"EFI there", true, 0, 256, Fill(kTextUpgradeAsk, 2), qbOkCancel,
       {{qaOk, true, false}, {qaCancel, false, false}, {qaOk, true, false}}},
      {"room for EFI", false, 0, 128, Fill(kTextUpgradeAskEfi, 2), qbYesNoCancel,
       {{qaYes, true, true}, {qaNo, true, false}, {qaCancel, false, false}}},
      {"no room", false, 30, 128, Fill(kTextUpgradeAskNoRoom, 3), qbOkCancel,
       {{qaOk, true, false}, {qaCancel, false, false}}},
  };
  for (const auto& stick : sticks) {
    SCOPED_TRACE(stick.name);
    StickTaskRig rig(stick.diskMiB * kStickMiB);
    MakeStickLayout(rig, stick.efi);
    if (stick.fillMiB) FillDataPartition(rig, stick.fillMiB);
    const auto before = rig.Digests();
    std::vector<std::string> ids;
    for (const Answer& a : stick.answers) {
      SCOPED_TRACE(int(a.given));
      const ConfirmOutcome out = Confirm(rig, [&](const TQuestion&) { return a.given; });
      ASSERT_EQ(out.asked.size(), 1u);
      EXPECT_EQ(out.asked[0].Text, stick.text);
      EXPECT_EQ(out.asked[0].Caption, kTextUpgradeTitle);
      EXPECT_EQ(out.asked[0].Buttons, stick.buttons);
      EXPECT_EQ(out.asked[0].Default, qaCancel);
      EXPECT_EQ(out.started.has_value(), a.starts);
      EXPECT_EQ(out.succeeded, a.starts ? 1 : 0);
      EXPECT_EQ(out.error, "");
      if (!out.started) continue;
      EXPECT_EQ(out.started->Efi, a.startsWithEfi);
      EXPECT_EQ(out.started->OperationId.size(), 32u);
      EXPECT_EQ(out.started->OperationId.find_first_not_of("0123456789abcdef"), std::string::npos);
      EXPECT_EQ(std::count(ids.begin(), ids.end(), out.started->OperationId), 0)
          << "an operation id came twice";
      ids.push_back(out.started->OperationId);
    }
    // The confirmation itself never writes.
    EXPECT_EQ(rig.Digests(), before);
  }
}

// A stick another program holds: the information box, nothing started.
TEST(UpgradeConfirm, HeldStickIsRefused) {
  StickTaskRig rig;
  auto held = platform::RawFile::Open(rig.image(StickTaskRig::kChosen),
                                      platform::RawFile::Mode::ReadWrite);
  ASSERT_TRUE(held.ok()) << held.error().text;
  const ConfirmOutcome out = Confirm(rig, [](const TQuestion&) { return qaOk; });
  ASSERT_EQ(out.asked.size(), 1u);
  EXPECT_EQ(out.asked[0].Text, kTextDeviceInUse);
  EXPECT_EQ(out.asked[0].Buttons, qbOk);
  EXPECT_EQ(out.asked[0].Caption, "");
  EXPECT_FALSE(out.started);
  EXPECT_EQ(out.succeeded, 0);
  EXPECT_EQ(out.error, kTextDeviceInUse);
}

// The upgrade the user agreed to, refused by the worker (a build without the upgrade's handler):
// the confirmation ends with the text that says the stick was left as it was, Succeeded stays 0,
// nothing else runs and no byte changes. The confirmation learns of the refusal from the start's
// own answer.
TEST(UpgradeConfirm, AnUpgradeTheWorkerRefusesEndsTheConfirmationUnchanged) {
  StickTaskRig rig(256 * kStickMiB);
  MakeStickLayout(rig, true);
  const auto before = rig.Digests();
  rig.worker().SetTaskHandler(tkUpgradeStick, nullptr);
  rig.Answer = [](const TQuestion&) { return qaOk; };

  WorkerRun confirm;
  ASSERT_TRUE(RunThroughWorker(rig, tkConfirmUpgrade, [](TTaskThread& task) {
    task.ParamsAs<TConfirmUpgradeParams>().DeviceCaption = kCaption;
  }, confirm));
  EXPECT_EQ(rig.Questions, std::vector<std::string>{Fill(kTextUpgradeAsk, 2)});
  EXPECT_EQ(confirm.Ended, std::vector<uint8_t>{tkConfirmUpgrade});
  EXPECT_EQ(confirm.ConfirmSucceeded, 0);
  EXPECT_EQ(confirm.EndTexts, std::vector<std::string>{kTextUpgradeNotStarted});
  EXPECT_EQ(rig.Digests(), before);
}

// A plain stick the program never made, through the worker: the information box, the end event
// with Succeeded 0, no upgrade, and no byte of any disk changed. The upgrade task, started on the
// same stick without the confirmation, refuses with the same text before it changes anything.
TEST(UpgradeConfirm, PlainStickIsRefusedUnchanged) {
  StickTaskRig rig;
  // A plain stick: one FAT32 partition over the disk, as a shop sells it.
  ASSERT_TRUE(Succeeded(rig.worker().GDisk().WipeDisk(StickTaskRig::kChosen)));
  ASSERT_TRUE(Succeeded(rig.worker().GDisk().CreatePartition(StickTaskRig::kChosen, 0, 0)));
  rig.Rescan();
  const auto before = rig.Digests();

  WorkerRun confirm;
  ASSERT_TRUE(RunThroughWorker(rig, tkConfirmUpgrade, [](TTaskThread& task) {
    task.ParamsAs<TConfirmUpgradeParams>().DeviceCaption = kCaption;
  }, confirm));
  EXPECT_EQ(confirm.Ended, std::vector<uint8_t>{tkConfirmUpgrade});
  EXPECT_EQ(confirm.ConfirmSucceeded, 0);
  EXPECT_EQ(confirm.EndTexts, std::vector<std::string>{kTextUpgradeNotMade});
  EXPECT_EQ(rig.Questions, std::vector<std::string>{kTextUpgradeNotMade});
  EXPECT_EQ(rig.Digests(), before);

  WorkerRun upgrade;
  ASSERT_TRUE(RunThroughWorker(rig, tkUpgradeStick, [](TTaskThread& task) {
    task.ParamsAs<TUpgradeStickParams>().Efi = true;
  }, upgrade));
  EXPECT_EQ(upgrade.Ended, std::vector<uint8_t>{tkUpgradeStick});
  EXPECT_EQ(upgrade.EndTexts, std::vector<std::string>{kTextUpgradeNotMade});
  EXPECT_EQ(rig.Digests(), before);
}

}  // namespace vk::test
