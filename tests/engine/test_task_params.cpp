// The parameter record of each task kind as the worker's starters hand it to the task: a record
// of another kind, or a kind without a handler, is refused before anything is queued (the latter
// with the user's text), the sub-kind comes from the parameters that name it, and the image
// search keeps only the extensions of the names it is given.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "engine/test_work_thread_support.h"
#include "engine/uTaskTexts.h"

namespace vk {
namespace {

using test::WorkerHarness;

TEST(TaskParams, AStartWithTheRecordOfAnotherKindIsRefusedAndQueuesNothing) {
  WorkerHarness h;
  TWorkThread& w = h.worker();
  std::atomic<int> ran{0};
  w.SetTaskHandler(tkMakeIso, [&](TTaskThread&) { ++ran; });
  const Status mixed = w.StartTask(tkMakeIso, [](TTaskThread& task) {
    task.Params = TListIsoImagesParams{"image.iso"};
  });
  EXPECT_EQ(w.QueuedTasks(), 0u);
  EXPECT_NE(test::FailureText(mixed).find("parameters of another kind"), std::string::npos)
      << test::FailureText(mixed);

  // A kind this worker has no handler for is refused with the text the window shows the user.
  // The refusal is the start's own answer: the worker's text of the task that ended last is
  // not touched by it.
  const Status unavailable = w.StartTask(tkPersonalise, nullptr);
  EXPECT_EQ(w.QueuedTasks(), 0u);
  EXPECT_EQ(test::FailureText(unavailable), kTextTaskUnavailable);
  EXPECT_EQ(w.LastError(), "");

  // The record of its own kind is taken and reaches the handler unchanged.
  std::string target;
  w.SetTaskHandler(tkMakeIso, [&](TTaskThread& task) {
    target = task.ParamsAs<TMakeIsoParams>().TargetPath;
    ++ran;
  });
  std::atomic<int> made{0};
  w.Events.OnIsoMade = [&](TTaskThread&) { ++made; };
  w.SetRunning(true);
  ASSERT_TRUE(test::Succeeded(w.StartTask(tkMakeIso, [](TTaskThread& task) {
    task.ParamsAs<TMakeIsoParams>().TargetPath = "D:\\Velkaro.iso";
  })));
  ASSERT_TRUE(h.PumpUntil([&] { return made == 1; }));
  EXPECT_EQ(ran.load(), 1);
  EXPECT_EQ(target, "D:\\Velkaro.iso");
  w.SetRunning(false);
}

TEST(TaskParams, TheCallerOrModeOfTheParametersIsTheTasksSubKind) {
  struct Case {
    uint8_t kind;
    std::function<void(TTaskThread&)> fill;
    uint8_t subKind;
  };
  const Case cases[] = {
      {tkInstallLocalPE, [](TTaskThread& t) { t.ParamsAs<TInstallLocalPEParams>().Caller = 4; }, 4},
      {tkRemoveLocalPE, [](TTaskThread& t) { t.ParamsAs<TRemoveLocalPEParams>().Caller = 4; }, 4},
      {tkReinstallDataBackup, [](TTaskThread& t) { t.ParamsAs<TFileBackupParams>().Mode = 2; }, 2},
      {tkBackupFiles, [](TTaskThread& t) { t.ParamsAs<TFileBackupParams>().Mode = 3; }, 3},
      {tkRestoreFiles, [](TTaskThread& t) { t.ParamsAs<TFileBackupParams>().Mode = 3; }, 3},
      // A kind whose parameters do not name it keeps what the starter set.
      {tkComputerInfo, [](TTaskThread& t) { t.SubKind = 2; }, 2},
  };
  WorkerHarness h;
  TWorkThread& w = h.worker();
  std::atomic<int> seen{-1};
  std::atomic<int> ended{0};
  std::atomic<int> removedMode{-1};
  for (const Case& c : cases) {
    w.SetTaskHandler(c.kind, [&](TTaskThread& task) { seen = task.SubKind; });
  }
  auto count = [&](auto&&...) { ++ended; };
  w.Events.OnLocalPEInstalled = count;
  w.Events.OnLocalPERemoved = [&](TTaskThread&, uint8_t mode) {
    removedMode = mode;
    ++ended;
  };
  w.Events.OnReinstallBackupDone = count;
  w.Events.OnFilesDone = count;
  w.Events.OnComputerInfoDone = count;
  w.SetRunning(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(TaskKindInfo(c.kind).name);
    seen = -1;
    const int before = ended;
    ASSERT_TRUE(test::Succeeded(w.StartTask(c.kind, c.fill)));
    ASSERT_TRUE(h.PumpUntil([&] { return ended == before + 1; }));
    EXPECT_EQ(seen.load(), c.subKind);
  }
  // The removal's done event carries its mode.
  EXPECT_EQ(removedMode.load(), 4);
  w.SetRunning(false);
}

TEST(TaskParams, TheImageSearchKeepsOnlyTheExtensionsOfTheNamesItIsGiven) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> extensions;
  };
  const Case cases[] = {
      {{".GHO", ".WIM", ".SWM", ".ESD", ".ISO"}, {"GHO", "WIM", "SWM", "ESD", "ISO"}},
      {{"*.wim", "boot.iso", "C:\\images\\win.esd"}, {"wim", "iso", "esd"}},
      // No extension, or a dot only in a folder name, or a trailing dot: nothing to keep.
      {{"README", "C:\\my.images\\disk", "name.", "/srv/a.b/c"}, {}},
      {{"archive.tar.gz"}, {"gz"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ExtensionsOf(c.names), c.extensions) << c.names.front();

  WorkerHarness h;
  TWorkThread& w = h.worker();
  TSearchImagesParams seen;
  w.SetTaskHandler(tkSearchImages,
                   [&](TTaskThread& task) { seen = task.ParamsAs<TSearchImagesParams>(); });
  std::atomic<int> found{-1};
  w.Events.OnImagesFound = [&](uint8_t subKind) { found = subKind; };
  w.SetRunning(true);
  ASSERT_TRUE(test::Succeeded(w.StartSearchImages({"*.GHO", "*.WIM", "notes"}, 2, 2)));
  ASSERT_TRUE(h.PumpUntil([&] { return found != -1; }));
  EXPECT_EQ(found.load(), 2);
  EXPECT_EQ(seen.Extensions, std::vector<std::string>({"GHO", "WIM"}));
  EXPECT_EQ(seen.Depth, 2u);
  w.SetRunning(false);
}

}  // namespace
}  // namespace vk
