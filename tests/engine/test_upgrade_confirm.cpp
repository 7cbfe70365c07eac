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
                             [&](TDiskRef disk, const TUpgradeStickParams& upgrade) {
                               EXPECT_EQ(disk->Number, StickTaskRig::kChosen);
                               out.started = upgrade;
                               return true;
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
// without one but room for it (1), without room (2).
TEST(UpgradeConfirm, CapacityQuestionsAndAnswers) {
  const struct {
    const char* name;
    bool efi;           // the stick was made with its EFI partition
    uint64_t fillMiB;   // user files on the data partition
    uint64_t diskMiB;
    TQuestionAnswer answer;
    std::string text;
    TQuestionButtons buttons;
    bool starts;
    bool startsWithEfi;
  } cases[] = {
      {"EFI there, OK", true, 0, 256, qaOk, Fill(kTextUpgradeAsk, 2), qbOkCancel, true, false},
      {"EFI there, Cancel", true, 0, 256, qaCancel, Fill(kTextUpgradeAsk, 2), qbOkCancel, false,
       false},
      {"room for EFI, Yes", false, 0, 256, qaYes, Fill(kTextUpgradeAskEfi, 2), qbYesNoCancel, true,
       true},
      {"room for EFI, No", false, 0, 256, qaNo, Fill(kTextUpgradeAskEfi, 2), qbYesNoCancel, true,
       false},
      {"room for EFI, Cancel", false, 0, 256, qaCancel, Fill(kTextUpgradeAskEfi, 2), qbYesNoCancel,
       false, false},
      {"no room, OK", false, 30, 128, qaOk, Fill(kTextUpgradeAskNoRoom, 3), qbOkCancel, true,
       false},
      {"no room, Cancel", false, 30, 128, qaCancel, Fill(kTextUpgradeAskNoRoom, 3), qbOkCancel,
       false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StickTaskRig rig(c.diskMiB * kStickMiB);
    MakeStickLayout(rig, c.efi);
    if (c.fillMiB) FillDataPartition(rig, c.fillMiB);
    const auto before = rig.Digests();
    const ConfirmOutcome out = Confirm(rig, [&](const TQuestion&) { return c.answer; });
    ASSERT_EQ(out.asked.size(), 1u);
    EXPECT_EQ(out.asked[0].Text, c.text);
    EXPECT_EQ(out.asked[0].Caption, kTextUpgradeTitle);
    EXPECT_EQ(out.asked[0].Buttons, c.buttons);
    EXPECT_EQ(out.asked[0].Default, qaCancel);
    EXPECT_EQ(out.started.has_value(), c.starts);
    EXPECT_EQ(out.succeeded, c.starts ? 1 : 0);
    EXPECT_EQ(out.error, "");
    if (out.started) {
      EXPECT_EQ(out.started->Efi, c.startsWithEfi);
      EXPECT_EQ(out.started->OperationId.size(), 32u);
      EXPECT_EQ(out.started->OperationId.find_first_not_of("0123456789abcdef"), std::string::npos);
    }
    // The confirmation itself never writes.
    EXPECT_EQ(rig.Digests(), before);
  }
}

// Each confirmation makes an operation id of its own.
TEST(UpgradeConfirm, NewOperationIdEachTime) {
  StickTaskRig rig;
  MakeStickLayout(rig, true);
  const ConfirmOutcome first = Confirm(rig, [](const TQuestion&) { return qaOk; });
  const ConfirmOutcome second = Confirm(rig, [](const TQuestion&) { return qaOk; });
  ASSERT_TRUE(first.started && second.started);
  EXPECT_NE(first.started->OperationId, second.started->OperationId);
}

// A stick another program holds: the information box, nothing started.
TEST(UpgradeConfirm, HeldStickIsRefused) {
  StickTaskRig rig;
  MakeStickLayout(rig, true);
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

// A plain stick the program never made, through the worker: the information box, the end event
// with Succeeded 0, no upgrade, and no byte of any disk changed. The upgrade task, started on the
// same stick without the confirmation, refuses with the same text before it changes anything.
TEST(UpgradeConfirm, PlainStickIsRefusedUnchanged) {
  StickTaskRig rig;
  // A plain stick: one FAT32 partition over the disk, as a shop sells it.
  ASSERT_TRUE(rig.worker().GDisk().WipeDisk(StickTaskRig::kChosen))
      << rig.worker().GDisk().LastError;
  ASSERT_TRUE(rig.worker().GDisk().CreatePartition(StickTaskRig::kChosen, 0, 0))
      << rig.worker().GDisk().LastError;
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
