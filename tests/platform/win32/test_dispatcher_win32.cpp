// The Windows dispatcher is a hidden message window of the main thread: a call from a worker
// thread runs inside the thread's ordinary message loop, not only inside Pump.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/Dispatcher.h"

namespace vk::platform {
namespace {

TEST(DispatcherWin32, ACallRunsInsideTheThreadsOwnMessageLoop) {
  auto made = Dispatcher::Create();
  ASSERT_TRUE(made.ok()) << made.error().text;
  std::unique_ptr<Dispatcher> dispatcher = std::move(made.value());
  const DWORD mainThread = GetCurrentThreadId();
  DWORD ranOn = 0;

  std::thread worker([&] {
    EXPECT_TRUE(dispatcher->Call([&] { ranOn = GetCurrentThreadId(); }).ok());
    // Ends the loop below; the quit message is the loop's own business, not the dispatcher's.
    PostThreadMessageW(mainThread, WM_QUIT, 0, 0);
  });
  MSG msg;
  // The plain message loop of a window program. PostThreadMessage may be posted before this
  // thread's queue exists only in theory: the dispatcher's window made the queue already.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  worker.join();
  EXPECT_EQ(ranOn, mainThread);
}

TEST(DispatcherWin32, TheWindowIsAHiddenMessageOnlyWindowOfTheMainThread) {
  auto made = Dispatcher::Create();
  ASSERT_TRUE(made.ok()) << made.error().text;
  HWND window = FindWindowExW(HWND_MESSAGE, nullptr, L"VelkaroDispatcherWindow", nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(GetWindowThreadProcessId(window, nullptr), GetCurrentThreadId());
}

}  // namespace
}  // namespace vk::platform
