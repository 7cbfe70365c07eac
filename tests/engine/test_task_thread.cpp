// The task engine with a running worker, real threads and image disks in the disk sandbox: how a
// stick build ends, its automatic retries, cancelling a task that waits for a held stick, the
// component check of the complete edition and the status text limit. The stick build's own
// steps are given by handlers of the tests; the end state, the retry and the events are the
// engine's.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "engine/test_work_thread_support.h"
#include "engine/uTaskTexts.h"
#include "disk/uDiskManager.h"
#include "platform/DiskSandbox.h"
#include "platform/PhysicalDisk.h"
#include "platform/Process.h"
#include "platform/RawFile.h"
#include "platform/Strings.h"
#include "platform/SystemInfo.h"

namespace vk {
namespace {

using test::WorkerHarness;

class ScopedEnvValue {
 public:
  ScopedEnvValue(std::string name, const std::string& value)
      : name_(std::move(name)), previous_(platform::GetEnv(name_)) {
    platform::SetEnv(name_, value);
  }
  ~ScopedEnvValue() { platform::SetEnv(name_, previous_); }

 private:
  std::string name_;
  std::string previous_;
};

void MakeImage(const std::string& path, uint64_t size) {
  auto file = platform::RawFile::Open(path, platform::RawFile::Mode::CreateReadWrite);
  ASSERT_TRUE(file.ok()) << file.error().text;
  ASSERT_TRUE((*file)->SetSize(size).ok());
}

std::string Unfinished(int percent) {
  char text[512];
  std::snprintf(text, sizeof(text), kTextStickUnfinished, percent, "\r\n");
  return text;
}

// A worker over one removable image disk ("the stick"), running, with the stick listed.
class StickHarness {
 public:
  StickHarness()
      : image_(h_.root() + "stick.img"),
        sandbox_(platform::kSandboxVariable, image_ + "|removable|Test Stick") {
    MakeImage(image_, 64ull << 20);
    EXPECT_TRUE(h_.worker().DiskManager().Refresh());
    stick_ = h_.worker().DiskManager().Find(0);
    EXPECT_TRUE(stick_);
    h_.worker().Events.OnMakeStickDone = [this](TTaskThread& task) {
      std::lock_guard<std::mutex> lock(m_);
      const TMakeStickParams& stick = task.ParamsAs<TMakeStickParams>();
      done_.push_back({h_.worker().LastError(), stick.RetryCount, stick.OperationId});
    };
    h_.worker().Hooks.reportStickResult = [this](const TStickReport& report) {
      std::lock_guard<std::mutex> lock(m_);
      reports_.push_back(report);
    };
  }
  ~StickHarness() { h_.worker().SetRunning(false); }

  struct Done {
    std::string error;
    uint8_t retryCount;
    std::string operationId;
  };
  struct Attempt {
    uint8_t mode, scheme, retryCount;
    bool efi;
    std::string operationId;
    uint8_t fileSystem;
  };

  // Records every attempt of the stick build, then runs `step` as the build.
  void OnAttempt(std::function<void(TTaskThread& task, int attempt)> step) {
    h_.worker().SetTaskHandler(tkMakeStick, [this, step](TTaskThread& task) {
      int index;
      {
        std::lock_guard<std::mutex> lock(m_);
        const TMakeStickParams& stick = task.ParamsAs<TMakeStickParams>();
        attempts_.push_back({stick.Mode, stick.Scheme, stick.RetryCount, stick.Efi,
                             stick.OperationId, stick.FileSystem});
        index = static_cast<int>(attempts_.size()) - 1;
      }
      step(task, index);
    });
  }

  std::vector<Done> done() {
    std::lock_guard<std::mutex> lock(m_);
    return done_;
  }
  std::vector<Attempt> attempts() {
    std::lock_guard<std::mutex> lock(m_);
    return attempts_;
  }
  std::vector<TStickReport> reports() {
    std::lock_guard<std::mutex> lock(m_);
    return reports_;
  }
  bool WaitDone() {
    return h_.PumpUntil([&] { return !done().empty() && h_.worker().QueuedTasks() == 0; });
  }

  WorkerHarness& h() { return h_; }
  TWorkThread& worker() { return h_.worker(); }
  TDiskRef stick() const { return stick_; }
  const std::string& image() const { return image_; }

 private:
  WorkerHarness h_;
  std::string image_;
  ScopedEnvValue sandbox_;
  TDiskRef stick_;
  std::mutex m_;
  std::vector<Done> done_;
  std::vector<Attempt> attempts_;
  std::vector<TStickReport> reports_;
};

// A user's choice of a build on the stick: mode, scheme, EFI partition, file system.
TStickChoice Choice(TDiskRef disk, uint8_t mode, uint8_t scheme, bool efi, uint8_t fileSystem) {
  TStickChoice choice;
  choice.disk = std::move(disk);
  choice.mode = mode;
  choice.scheme = scheme;
  choice.efi = efi;
  choice.fileSystem = fileSystem;
  return choice;
}

TEST(TaskStickEnd, AFailedBuildWithTheStickPresentSaysHowFarItGotAndIsRetried) {
  StickHarness s;
  s.OnAttempt([](TTaskThread& task, int attempt) {
    task.ReportProgress("正在分区", 20 + attempt, 3000, 30);
  });
  s.worker().SetRunning(true);
  ASSERT_TRUE(test::Succeeded(s.worker().StartMakeStick(Choice(s.stick(), smHdd, 0, true, 2))));
  ASSERT_TRUE(s.WaitDone());

  // D with EFI, O with EFI, D without, O without; then the user is told.
  const auto attempts = s.attempts();
  ASSERT_EQ(attempts.size(), 4u);
  const std::pair<uint8_t, bool> expected[] = {{0, true}, {1, true}, {0, false}, {1, false}};
  for (size_t i = 0; i < attempts.size(); ++i) {
    EXPECT_EQ(attempts[i].scheme, expected[i].first) << i;
    EXPECT_EQ(attempts[i].efi, expected[i].second) << i;
    EXPECT_EQ(attempts[i].retryCount, i) << i;
    EXPECT_EQ(attempts[i].mode, smHdd) << i;
    EXPECT_EQ(attempts[i].fileSystem, 2) << i;
    EXPECT_EQ(attempts[i].operationId, attempts[0].operationId) << i;
  }
  EXPECT_EQ(attempts[0].operationId.size(), 32u);
  EXPECT_EQ(attempts[0].operationId.find_first_not_of("0123456789abcdef"), std::string::npos);

  const auto done = s.done();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].retryCount, 3);
  EXPECT_EQ(done[0].error, Unfinished(23));
  EXPECT_EQ(Unfinished(23),
            "U盘启动盘制作未完成(23%)，出现未知错误。\r\n如果重试后问题依旧，请联系客服。");

  // Every attempt is counted, with its own scheme code and the failure text.
  const auto reports = s.reports();
  ASSERT_EQ(reports.size(), 4u);
  const uint8_t codes[] = {1, 2, 3, 4};
  for (size_t i = 0; i < reports.size(); ++i) {
    EXPECT_FALSE(reports[i].success);
    EXPECT_EQ(reports[i].schemeCode, codes[i]) << i;
    EXPECT_EQ(reports[i].error, Trim(Unfinished(20 + static_cast<int>(i))));
    EXPECT_EQ(reports[i].operationId, attempts[0].operationId);
  }
  EXPECT_EQ(s.worker().ProgressRecord().Kind, 0) << "the record is cleared for the pages";
}

TEST(TaskStickEnd, AStickThatIsGoneEndsTheBuildWithoutRetry) {
  StickHarness s;
  s.OnAttempt([&](TTaskThread& task, int) {
    task.ReportProgress("正在写入文件", 60, 3000, 80);
    task.SetLastError("复制文件失败。");
    task.ParamsAs<TMakeStickParams>().Failed = true;
    // The user pulls the stick out.
    ASSERT_TRUE(platform::RemoveFile(s.image()).ok());
  });
  s.worker().SetRunning(true);
  ASSERT_TRUE(test::Succeeded(s.worker().StartMakeStick(Choice(s.stick(), smHdd, 0, true, 0))));
  ASSERT_TRUE(s.WaitDone());
  EXPECT_EQ(s.attempts().size(), 1u);
  ASSERT_EQ(s.done().size(), 1u);
  EXPECT_EQ(s.done()[0].error,
            "U盘当前不可使用，请使用检查U盘可用性或更换USB接口后重试。复制文件失败。");
  EXPECT_TRUE(StartsWithNoCase(s.done()[0].error, kTextStickUnusable));
}

TEST(TaskStickEnd, ATimeOutAt45PercentOnWindows10TriesTheOtherSchemeWithEfi) {
  platform::SystemFacts facts = platform::CurrentSystemFacts();
  facts.family = platform::OsFamily::Windows;
  facts.major = 10;
  facts.minor = 0;
  platform::ScopedSystemFacts windows10(facts);
  StickHarness s;
  s.h().config().DefaultMode = 1;  // the server's default: scheme 1
  s.OnAttempt([](TTaskThread& task, int attempt) {
    if (attempt == 0) {
      task.ReportProgress("正在写入UD区", 45, 20000, 60);
      task.SetLastError("写入UD区失败。");
      task.ParamsAs<TMakeStickParams>().Failed = true;
      task.ParamsAs<TMakeStickParams>().TimedOut = true;
      return;
    }
    task.ReportProgress(kTextFinalStep, 100, 0, 0);
  });
  s.worker().SetRunning(true);
  ASSERT_TRUE(test::Succeeded(s.worker().StartMakeStick(Choice(s.stick(), smHdd, 1, false, 0))));
  ASSERT_TRUE(s.WaitDone());
  const auto attempts = s.attempts();
  ASSERT_EQ(attempts.size(), 2u);
  EXPECT_EQ(attempts[1].mode, smHdd);
  EXPECT_EQ(attempts[1].scheme, 0);
  EXPECT_TRUE(attempts[1].efi);
  EXPECT_EQ(attempts[1].retryCount, 1);
  ASSERT_EQ(s.done().size(), 1u);
  EXPECT_EQ(s.done()[0].error, "");
  ASSERT_EQ(s.reports().size(), 2u);
  EXPECT_FALSE(s.reports()[0].success);
  EXPECT_TRUE(s.reports()[1].success);
}

TEST(TaskStickEnd, RetriesWithALockFlagAreNotCountedAndEndAtTheBound) {
  StickHarness s;
  s.OnAttempt([](TTaskThread& task, int attempt) {
    TMakeStickParams& stick = task.ParamsAs<TMakeStickParams>();
    if (attempt == 0) stick.LockRetryFlag = true;
    task.ReportProgress("正在清除U盘", 5, 1000, 10);
    task.SetLastError("U盘被其他程序占用。");
    stick.Failed = true;
  });
  s.worker().SetRunning(true);
  ASSERT_TRUE(test::Succeeded(s.worker().StartMakeStick(Choice(s.stick(), smZip, 0, true, 0))));
  ASSERT_TRUE(s.WaitDone());
  EXPECT_EQ(s.attempts().size(), kMaxStickAttempts);
  // Attempts that carry a retry flag are repeats of one build and are not counted.
  EXPECT_TRUE(s.reports().empty());
  ASSERT_EQ(s.done().size(), 1u);
  EXPECT_EQ(s.done()[0].error, "U盘被其他程序占用。");
}

// Two tasks of one worker run at once and both fail, each with its own text. Their steps are
// ordered by events: both have written their texts before either ends, and the one that ends
// second waits until the first one's done event has run. Each end must carry its own task's
// text into its statistics and into the worker's LastError that its done event shows.
TEST(TaskError, TwoTasksRunningAtOnceEachEndWithTheirOwnText) {
  const std::string stickText = "写入UD区失败。";
  const std::string peText = "获取不到系统引导分区，请联系客服。";
  for (const bool stickEndsFirst : {true, false}) {
    SCOPED_TRACE(stickEndsFirst ? "the stick build ends first" : "the PE install ends first");
    // What the tasks and the events touch outlives the harness, whose end stops the tasks.
    std::vector<std::string> peReports;
    std::vector<std::string> peDone;
    platform::Event stickWrote;
    platform::Event peWrote;
    platform::Event stickDoneSeen;
    platform::Event peDoneSeen;
    StickHarness s;
    // Each task waits for the other's step; a bound only keeps a fault from hanging the test.
    auto waitFor = [](platform::Event& event) {
      EXPECT_TRUE(event.Wait(test::kGenerousWaitMs));
    };
    s.OnAttempt([&](TTaskThread& task, int) {
      task.SetLastError(stickText);
      stickWrote.Set();
      waitFor(peWrote);
      if (!stickEndsFirst) waitFor(peDoneSeen);
    });
    s.worker().SetTaskHandler(tkInstallLocalPE, [&](TTaskThread& task) {
      waitFor(stickWrote);
      task.SetLastError(peText);
      peWrote.Set();
      if (stickEndsFirst) waitFor(stickDoneSeen);
    });
    s.worker().Hooks.reportLocalPEResult = [&](bool success, uint8_t code, const std::string& error) {
      EXPECT_FALSE(success);
      EXPECT_EQ(code, 2) << "the reinstall wizard's install";
      peReports.push_back(error);
    };
    s.worker().Events.OnLocalPEInstalled = [&](TTaskThread& task, uint8_t caller) {
      EXPECT_EQ(caller, 2);
      peDone.push_back(task.LastError());
      peDoneSeen.Set();
    };
    // The harness records the stick build's end; the test also needs to know when it ran.
    const auto recordStick = s.worker().Events.OnMakeStickDone;
    s.worker().Events.OnMakeStickDone = [&](TTaskThread& task) {
      recordStick(task);
      stickDoneSeen.Set();
    };

    s.worker().SetRunning(true);
    ASSERT_TRUE(test::Succeeded(s.worker().StartMakeStick(Choice(s.stick(), smHdd, 0, true, 0))));
    ASSERT_TRUE(test::Succeeded(s.worker().StartTask(tkInstallLocalPE, [](TTaskThread& task) {
      task.ParamsAs<TInstallLocalPEParams>().Caller = 2;
    })));
    ASSERT_TRUE(s.h().PumpUntil([&] { return stickDoneSeen.IsSet() && peDoneSeen.IsSet(); }));
    ASSERT_TRUE(s.h().PumpUntil([&] { return s.worker().QueuedTasks() == 0; }));

    // The stick build failed with its own text while the stick was there: no retry, because a
    // step that sets its own text decides itself whether the build is to be tried again.
    EXPECT_EQ(s.attempts().size(), 1u);
    ASSERT_EQ(s.done().size(), 1u);
    EXPECT_EQ(s.done()[0].error, stickText);
    ASSERT_EQ(s.reports().size(), 1u);
    EXPECT_EQ(s.reports()[0].error, stickText);
    EXPECT_FALSE(s.reports()[0].success);
    EXPECT_EQ(peReports, std::vector<std::string>({peText}));
    EXPECT_EQ(peDone, std::vector<std::string>({peText}));
    // After both ends the worker shows the text of the task that ended last.
    EXPECT_EQ(s.worker().LastError(), stickEndsFirst ? peText : stickText);
  }
}

TEST(TaskCancel, CancellingATaskThatWaitsForAHeldStickEndsItWithoutADoneEvent) {
  StickHarness s;
  // Another program holds the stick.
  auto holder = platform::PhysicalDisk::Open(0, platform::DiskAccess::ReadWrite);
  ASSERT_TRUE(holder.ok()) << holder.error().text;
  ASSERT_TRUE(s.worker().DiskManager().IsDiskBusy(0));
  platform::Event waiting;
  std::atomic<int> ready{-1};
  s.OnAttempt([&](TTaskThread& task, int) {
    waiting.Set();
    ready = task.WaitDiskReady() ? 1 : 0;
  });
  s.worker().SetRunning(true);
  ASSERT_TRUE(test::Succeeded(s.worker().StartMakeStick(Choice(s.stick(), smHdd, 0, true, 0))));
  ASSERT_TRUE(s.h().PumpUntil([&] { return waiting.IsSet(); }));
  EXPECT_TRUE(s.worker().IsBusy());

  s.worker().CancelTasks(TaskKindBit(tkMakeStick));
  EXPECT_EQ(ready.load(), 0);
  EXPECT_EQ(s.worker().QueuedTasks(), 0u);
  EXPECT_FALSE(s.worker().IsBusy());
  // Nothing arrives later either.
  s.h().PumpFor(300);
  EXPECT_TRUE(s.done().empty());
  EXPECT_TRUE(s.reports().empty());
}

TEST(TaskCancel, AStickThatIsLetGoIsReadyAgain) {
  StickHarness s;
  auto holder = platform::PhysicalDisk::Open(0, platform::DiskAccess::ReadWrite);
  ASSERT_TRUE(holder.ok()) << holder.error().text;
  platform::Event waiting;
  std::atomic<int> ready{-1};
  s.OnAttempt([&](TTaskThread& task, int) {
    waiting.Set();
    ready = task.WaitDiskReady() ? 1 : 0;
    task.ReportProgress(kTextFinalStep, 100, 0, 0);
  });
  s.worker().SetRunning(true);
  ASSERT_TRUE(test::Succeeded(s.worker().StartMakeStick(Choice(s.stick(), smHdd, 0, true, 0))));
  ASSERT_TRUE(s.h().PumpUntil([&] { return waiting.IsSet(); }));
  holder.value().reset();
  ASSERT_TRUE(s.WaitDone());
  EXPECT_EQ(ready.load(), 1);
  EXPECT_EQ(s.done()[0].error, "");
}

TEST(TaskPrelude, TheCompleteEditionHasEveryComponentAndRunsTheTask) {
  WorkerHarness h;
  std::atomic<int> succeeded{-1};
  h.worker().SetTaskHandler(tkPersonalise, [&](TTaskThread& task) { succeeded = task.Succeeded; });
  std::atomic<int> doneEvents{0};
  h.worker().Events.OnPersonaliseDone = [&](TTaskThread&) { ++doneEvents; };
  h.worker().SetRunning(true);
  ASSERT_TRUE(test::Succeeded(h.worker().StartTask(tkPersonalise)));
  ASSERT_TRUE(h.PumpUntil([&] { return doneEvents == 1; }));
  EXPECT_EQ(succeeded.load(), 1);
  EXPECT_EQ(h.worker().LastError(), "");
  h.worker().SetRunning(false);
}

TEST(TaskPrelude, TheInstalledEditionWithoutItsUpdaterCannotVouchForItsComponents) {
  WorkerHarness h;
  h.config().InstalledEdition = true;
  std::atomic<int> personalised{0};
  std::atomic<int> infos{0};
  h.worker().SetTaskHandler(tkPersonalise, [&](TTaskThread&) { ++personalised; });
  h.worker().SetTaskHandler(tkComputerInfo, [&](TTaskThread&) { ++infos; });
  std::atomic<int> doneEvents{0};
  h.worker().Events.OnPersonaliseDone = [&](TTaskThread&) { ++doneEvents; };
  h.worker().Events.OnComputerInfoDone = [&] { ++doneEvents; };
  h.worker().SetRunning(true);
  ASSERT_TRUE(test::Succeeded(h.worker().StartTask(tkPersonalise)));
  ASSERT_TRUE(h.PumpUntil([&] { return doneEvents == 1; }));
  EXPECT_EQ(personalised.load(), 0);
  EXPECT_TRUE(StartsWithNoCase(h.worker().LastError(), "程序组件不完整，请关闭杀毒软件后联网下载，\r\n"));
  // The computer information always runs.
  ASSERT_TRUE(test::Succeeded(h.worker().StartTask(tkComputerInfo)));
  ASSERT_TRUE(h.PumpUntil([&] { return doneEvents == 2; }));
  EXPECT_EQ(infos.load(), 1);
  h.worker().SetRunning(false);
}

TEST(TaskProgress, AStatusTextOf300CharactersIsShownCutAt255) {
  WorkerHarness h;
  std::string text;
  for (int i = 0; i < 100; ++i) text += "U盘a";  // 300 characters, 500 bytes
  std::vector<TTaskProgress> shown;
  h.worker().Events.OnProgress = [&](const TTaskProgress& record) { shown.push_back(record); };
  h.worker().SetTaskHandler(tkRestoreStick, [&](TTaskThread& task) {
    task.SubKind = 3;
    task.ReportProgress(text, 7, 500, 9);
  });
  h.worker().SetRunning(true);
  ASSERT_TRUE(test::Succeeded(h.worker().StartTask(tkRestoreStick)));
  ASSERT_TRUE(h.PumpUntil([&] { return !shown.empty(); }));
  h.worker().SetRunning(false);

  const TTaskProgress& first = shown.front();
  std::string expected;
  for (int i = 0; i < 85; ++i) expected += "U盘a";  // 255 characters
  EXPECT_EQ(first.StatusText, expected);
  EXPECT_EQ(first.Kind, tkRestoreStick);
  EXPECT_EQ(first.SubKind, 3);
  EXPECT_EQ(first.Position, 7);
  EXPECT_EQ(first.StartPosition, 7);
  EXPECT_EQ(first.Target, 9);
  EXPECT_EQ(first.DurationMs, 500u);
  EXPECT_NE(first.StampTick, 0u);
}

TEST(TaskProgress, CuttingNeverSplitsACharacter) {
  struct Case {
    std::string text;
    size_t chars;
    std::string expected;
  };
  const Case cases[] = {
      {"", 3, ""},
      {"abc", 3, "abc"},
      {"abcd", 3, "abc"},
      {"完成了吗", 2, "完成"},
      {"a\xF0\x9F\x98\x80z", 2, "a\xF0\x9F\x98\x80"},
      {"\xE5\xAE", 1, "\xE5"},  // a cut-off sequence counts byte by byte
  };
  for (const Case& c : cases) EXPECT_EQ(CutToChars(c.text, c.chars), c.expected) << c.text;
}

}  // namespace
}  // namespace vk
