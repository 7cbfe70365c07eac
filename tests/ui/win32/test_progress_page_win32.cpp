// The progress page while the worker's next calls wait in the window's queue: showing a record
// runs none of them, so the records and the task's end are shown in the order they were sent and
// the end text is the last word.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>

#include "app/uAppConfig.h"
#include "engine/uTaskKinds.h"
#include "engine/uTaskProgress.h"
#include "platform/win32/WinText.h"
#include "support/TestSupport.h"
#include "ui/uUiTexts.h"
#include "ui/win32/fuProgressForm.h"

namespace vk::ui::win {
namespace {

constexpr UINT kRunLater = WM_APP + 0x51;
constexpr wchar_t kHelperClass[] = L"VelkaroProgressPageTestHelper";

// What the helper window runs when its message arrives: a stand-in for the worker's next call.
std::function<void()>* g_later = nullptr;

LRESULT CALLBACK HelperProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kRunLater && g_later) {
    (*g_later)();
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

std::string PageText(HWND page) {
  wchar_t text[512] = {};
  GetWindowTextW(page, text, 512);
  return platform::win::Narrow(text);
}

TTaskProgress Record(const char* text, int64_t position) {
  TTaskProgress r;
  r.Kind = tkRestoreStick;
  r.SetStatusText(text);
  r.Position = position;
  return r;
}

}  // namespace

TEST(ProgressPageWin32, WaitingCallsRunAfterTheRecordAndTheEndTextStays) {
  platform::TempFolder root = test::MakeTempFolder();
  TAppHooks hooks;
  hooks.showMessage = [](const std::string&, NoticeIcon) {};
  hooks.revealFile = [](const std::string&) {};
  hooks.exitNow = [] {};
  TAppConfig config(TAppEnvironment{root / "Velkaro.exe", {}}, LoadAppSettings(), hooks);

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = HelperProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kHelperClass;
  RegisterClassExW(&wc);
  HWND helper = CreateWindowExW(0, kHelperClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                wc.hInstance, nullptr);
  ASSERT_TRUE(helper);
  HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr,
                                nullptr, wc.hInstance, nullptr);
  ASSERT_TRUE(parent);

  TProgressForm page(config);
  ASSERT_TRUE(page.Create(parent, 6, "test").ok());
  page.ShowProgress(Record("正在最后检查，请稍候...", 90));
  EXPECT_EQ(PageText(page.Handle()), "正在最后检查，请稍候...");

  // The task's last step and its end wait in the queue while an older step is being shown.
  bool ran = false;
  std::function<void()> later = [&] {
    page.ShowProgress(Record("完成", 100));
    page.ShowEnd("");
    ran = true;
  };
  g_later = &later;
  ASSERT_TRUE(PostMessageW(helper, kRunLater, 0, 0));
  page.ShowProgress(Record("正在还原空间，请稍候...", 91));
  EXPECT_FALSE(ran) << "a waiting call ran inside the showing of a record";
  EXPECT_EQ(PageText(page.Handle()), "正在还原空间，请稍候...");
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  g_later = nullptr;
  EXPECT_TRUE(ran);
  EXPECT_EQ(PageText(page.Handle()), texts::kRestoreDone);

  DestroyWindow(parent);
  DestroyWindow(helper);
}

}  // namespace vk::ui::win
