// Finding, restoring and raising a top-level window of a process.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/Process.h"
#include "platform/Window.h"

namespace vk::platform {
namespace {

// A visible top-level window of this process, destroyed with the object.
class TestWindow {
 public:
  // The class name is copied into the object because the destructor needs it again to unregister
  // the class. If no window can be created, window_ stays null, which REQUIRE_WINDOW turns into a
  // skipped test.
  explicit TestWindow(const std::wstring& className) : className_(className) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = className_.c_str();
    RegisterClassW(&wc);
    window_ =
        CreateWindowExW(0, className_.c_str(), L"Velkaro 测试", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                        10, 10, 200, 100, nullptr, nullptr, wc.hInstance, nullptr);
  }
  ~TestWindow() {
    // The window goes first: Windows refuses to unregister a class while a window of it still
    // exists.
    if (window_) DestroyWindow(window_);
    UnregisterClassW(className_.c_str(), GetModuleHandleW(nullptr));
  }
  // A copy would destroy the same window and unregister the same class a second time.
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;
  HWND get() const { return window_; }

 private:
  std::wstring className_;
  HWND window_ = nullptr;
};

// Top-level windows need a desktop; headless Wine without a display has none.
#define REQUIRE_WINDOW(window)                                                       \
  if (!(window).get()) {                                                             \
    GTEST_SKIP() << "no top-level window could be created (error " << GetLastError() \
                 << "); run the tests on a desktop or under a virtual display";      \
  }

// The process id keeps test processes running side by side from finding each other's windows.
// Within one process the name is the same at each call, so a test can rebuild it for a lookup.
std::wstring UniqueClass() {
  return L"VelkaroTestWindow" + std::to_wstring(GetCurrentProcessId());
}

TEST(WindowWin32, FindsTheWindowByProcessAndByClass) {
  TestWindow window(UniqueClass());
  REQUIRE_WINDOW(window);
  EXPECT_EQ(FirstWindowOfProcess(CurrentProcessId()), window.get());
  const std::wstring cls = UniqueClass();
  // Narrowing character by character loses nothing here, since the name holds only ASCII letters
  // and digits.
  EXPECT_EQ(FindWindowByClass(std::string(cls.begin(), cls.end())), window.get());
  EXPECT_EQ(FirstWindowOfProcess(0), nullptr);
  EXPECT_EQ(FindWindowByClass("VelkaroNoSuchWindowClass"), nullptr);
}

TEST(WindowWin32, HiddenOrDisabledWindowsAreNotTheProcessWindow) {
  TestWindow window(UniqueClass());
  REQUIRE_WINDOW(window);
  EnableWindow(window.get(), FALSE);
  EXPECT_EQ(FirstWindowOfProcess(CurrentProcessId()), nullptr);
  // Enabled again, so that the next check fails the lookup for the hidden state alone.
  EnableWindow(window.get(), TRUE);
  ShowWindow(window.get(), SW_HIDE);
  EXPECT_EQ(FirstWindowOfProcess(CurrentProcessId()), nullptr);
}

TEST(WindowWin32, RestoreAndBringToFrontUndoMinimising) {
  TestWindow window(UniqueClass());
  REQUIRE_WINDOW(window);
  ShowWindow(window.get(), SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(window.get()));
  Status restored = RestoreWindow(window.get());
  ASSERT_TRUE(restored.ok()) << restored.error().text;
  EXPECT_FALSE(IsIconic(window.get()));

  // Minimised a second time, so that BringToFront has to undo it without help from RestoreWindow.
  ShowWindow(window.get(), SW_MINIMIZE);
  Status front = BringToFront(window.get());
  // The status is only printed, not required: Windows may deny the foreground to a background
  // process, but the window must be restored and visible even then.
  EXPECT_FALSE(IsIconic(window.get())) << (front.ok() ? "" : front.error().text);
  EXPECT_TRUE(IsWindowVisible(window.get()));
}

TEST(WindowWin32, InvalidWindowsAreErrors) {
  HWND gone;
  {
    TestWindow window(UniqueClass());
    // The handle value is kept past the end of the block, where the destructor destroys its
    // window.
    gone = window.get();
  }
  EXPECT_EQ(BringToFront(gone).error().code, kErrInvalidParameter);
  EXPECT_EQ(RestoreWindow(gone).error().code, kErrInvalidParameter);
  EXPECT_FALSE(BringToFront(nullptr).ok());
}

}  // namespace
}  // namespace vk::platform
