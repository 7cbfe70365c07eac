// The main-thread dispatcher with real threads: calls of other threads run on the thread that
// made the dispatcher, the caller waits for them, and a shut-down dispatcher gives calls back.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/Dispatcher.h"
#include "platform/Sync.h"

namespace vk::platform {
namespace {

std::unique_ptr<Dispatcher> MakeDispatcher() {
  auto made = Dispatcher::Create();
  EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error().text);
  return made.ok() ? std::move(made.value()) : nullptr;
}

TEST(Dispatcher, CallsOfOtherThreadsRunOnTheMainThreadWhileTheCallerWaits) {
  auto dispatcher = MakeDispatcher();
  ASSERT_TRUE(dispatcher);
  const std::thread::id mainId = std::this_thread::get_id();
  std::atomic<bool> callerDone{false};
  std::thread::id ranOn;
  int seenByCaller = 0;
  int value = 0;

  std::thread caller([&] {
    EXPECT_FALSE(dispatcher->OnMainThread());
    Status s = dispatcher->Call([&] {
      ranOn = std::this_thread::get_id();
      value = 42;
    });
    EXPECT_TRUE(s.ok());
    // Synchronous: what the call wrote is there when Call returns.
    seenByCaller = value;
    callerDone = true;
  });
  PumpUntil(dispatcher.get(), [&] { return callerDone.load(); }, 10);
  caller.join();
  EXPECT_EQ(ranOn, mainId);
  EXPECT_EQ(seenByCaller, 42);
}

TEST(Dispatcher, CallersWaitUntilTheMainThreadTakesTheirCalls) {
  auto dispatcher = MakeDispatcher();
  ASSERT_TRUE(dispatcher);
  Event queued;
  std::atomic<bool> returned{false};
  std::atomic<int> runs{0};
  std::thread caller([&] {
    queued.Set();
    EXPECT_TRUE(dispatcher->Call([&] { ++runs; }).ok());
    returned = true;
  });
  ASSERT_TRUE(queued.Wait(30000));
  // The main thread has not taken its calls: the caller cannot have returned, however long it
  // has had.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(returned.load());
  EXPECT_EQ(runs.load(), 0);
  PumpUntil(dispatcher.get(), [&] { return returned.load(); }, 10);
  caller.join();
  EXPECT_EQ(runs.load(), 1);
}

TEST(Dispatcher, ACallOnTheMainThreadRunsAtOnce) {
  auto dispatcher = MakeDispatcher();
  ASSERT_TRUE(dispatcher);
  EXPECT_TRUE(dispatcher->OnMainThread());
  int value = 0;
  ASSERT_TRUE(dispatcher->Call([&] { value = 7; }).ok());
  EXPECT_EQ(value, 7);
  EXPECT_EQ(dispatcher->Pump(0), 0);
}

TEST(Dispatcher, ManyThreadsEachGetTheirOwnCallRun) {
  auto dispatcher = MakeDispatcher();
  ASSERT_TRUE(dispatcher);
  constexpr int kThreads = 8;
  constexpr int kCallsEach = 25;
  int total = 0;  // touched only on the main thread
  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kCallsEach; ++i) EXPECT_TRUE(dispatcher->Call([&] { ++total; }).ok());
      ++finished;
    });
  }
  PumpUntil(dispatcher.get(), [&] { return finished.load() == kThreads; }, 10);
  for (auto& t : threads) t.join();
  EXPECT_EQ(total, kThreads * kCallsEach);
}

TEST(Dispatcher, ShutdownGivesWaitingCallsBackUnrunAndRefusesLaterOnes) {
  auto dispatcher = MakeDispatcher();
  ASSERT_TRUE(dispatcher);
  Event queued;
  std::atomic<bool> ran{false};
  Status result;
  std::thread caller([&] {
    queued.Set();
    result = dispatcher->Call([&] { ran = true; });
  });
  ASSERT_TRUE(queued.Wait(30000));
  // Whether the call is already queued or about to be, the shutdown releases the caller.
  dispatcher->Shutdown();
  caller.join();
  EXPECT_FALSE(result.ok());
  EXPECT_FALSE(ran.load());
  EXPECT_FALSE(dispatcher->Call([&] { ran = true; }).ok());
  EXPECT_FALSE(ran.load());
}

TEST(Dispatcher, PumpUntilOffTheMainThreadWaitsWithoutTakingCalls) {
  auto dispatcher = MakeDispatcher();
  ASSERT_TRUE(dispatcher);
  std::atomic<int> polls{0};
  std::thread other([&] { PumpUntil(dispatcher.get(), [&] { return ++polls >= 3; }, 1); });
  other.join();
  EXPECT_EQ(polls.load(), 3);
}

}  // namespace
}  // namespace vk::platform
