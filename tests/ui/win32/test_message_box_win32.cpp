// The program's message box as a real dialog: the caller's button captions, check boxes in rows
// and columns with their states going in and out, and the count-down button that clicks itself.
// The dialog is modal, so each test looks at it from a timer that runs inside its message loop.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/win32/WinText.h"
#include "ui/win32/uMessageBoxEx.h"

namespace vk::ui::win {
namespace {

using platform::win::Narrow;

struct Child {
  HWND hwnd;
  std::string text;
  RECT rect;  // in the dialog's client coordinates
  bool checkBox;
};

std::vector<Child> DialogChildren(HWND dialog) {
  std::vector<Child> out;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    wchar_t cls[32] = {}, text[256] = {};
    GetClassNameW(c, cls, 32);
    if (wcscmp(cls, L"Button") != 0 || !IsWindowVisible(c)) continue;
    GetWindowTextW(c, text, 256);
    RECT r;
    GetWindowRect(c, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    LONG style = GetWindowLongW(c, GWL_STYLE) & BS_TYPEMASK;
    out.push_back({c, Narrow(text), r, style == BS_AUTOCHECKBOX});
  }
  return out;
}

const Child* Find(const std::vector<Child>& children, const std::string& text) {
  for (const Child& c : children) {
    if (c.text == text) return &c;
  }
  return nullptr;
}

// The message box of this thread; other programs on the display may show theirs at the same time.
BOOL CALLBACK FindOwnDialog(HWND hwnd, LPARAM found) {
  wchar_t cls[32] = {};
  GetClassNameW(hwnd, cls, 32);
  if (wcscmp(cls, kMessageFormClass) != 0) return TRUE;
  *reinterpret_cast<HWND*>(found) = hwnd;
  return FALSE;
}

// Runs `look` every 100 ms while the dialog runs, until it returns true.
std::function<bool(HWND)>* g_look = nullptr;
void CALLBACK LookAtDialog(HWND, UINT, UINT_PTR id, DWORD) {
  HWND dialog = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindOwnDialog, reinterpret_cast<LPARAM>(&dialog));
  if (dialog && g_look && (*g_look)(dialog)) KillTimer(nullptr, id);
}

// A small owner in the screen's top left corner: the dialog centres on it, away from the window
// program that the window tests may show in the middle of the same display at the same time.
struct Owner {
  HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"owner", WS_POPUP, 0, 0, 10, 10, nullptr,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
  Owner() { ShowWindow(hwnd, SW_SHOWNA); }
  ~Owner() { DestroyWindow(hwnd); }
};

int RunWithLook(const std::function<int()>& execute, std::function<bool(HWND)> look) {
  g_look = &look;
  UINT_PTR timer = SetTimer(nullptr, 0, 100, LookAtDialog);
  int result = execute();
  KillTimer(nullptr, timer);
  g_look = nullptr;
  return result;
}

TEST(MessageBoxExDialog, CaptionsCheckBoxesAndTheirStates) {
  Owner owner;
  TMessageBoxEx box;
  box.CheckStates = {true, false, false};
  std::vector<Child> seen;
  int result = RunWithLook(
      [&] {
        return box.Execute(owner.hwnd, "维卡罗装机维护工具套装", "是否重新启动计算机？", mtConfirmation,
                           Buttons({mbYes, mbNo, mbCancel}), {"是(&Y)", "否(&N)"},
                           {"A\r\n", "B", "C"}, 0);
      },
      [&](HWND dialog) {
        seen = DialogChildren(dialog);
        const Child* b = Find(seen, "B");
        const Child* no = Find(seen, "否(&N)");
        if (!b || !no) return false;
        SendMessageW(b->hwnd, BM_CLICK, 0, 0);
        PostMessageW(no->hwnd, BM_CLICK, 0, 0);
        return true;
      });
  EXPECT_EQ(result, mrNo);
  EXPECT_EQ(box.CheckStates, (std::vector<bool>{true, true, false}));
  // Two captioned buttons; the third button of the set is hidden.
  int buttons = 0;
  for (const Child& c : seen) buttons += c.checkBox ? 0 : 1;
  EXPECT_EQ(buttons, 2);
  EXPECT_EQ(Find(seen, "取消"), nullptr);
  const Child *a = Find(seen, "A"), *b = Find(seen, "B"), *c = Find(seen, "C");
  ASSERT_TRUE(a && b && c);
  EXPECT_TRUE(a->checkBox);
  // A alone on the first row; B and C on the second, C in the second column.
  EXPECT_LT(a->rect.top, b->rect.top);
  EXPECT_EQ(b->rect.top, c->rect.top);
  EXPECT_EQ(a->rect.left, b->rect.left);
  EXPECT_GT(c->rect.left, b->rect.right);
  // The buttons sit below the check boxes.
  EXPECT_GT(Find(seen, "是(&Y)")->rect.top, c->rect.bottom);
}

TEST(MessageBoxExDialog, CountdownButtonShowsTheSecondsAndClicksItself) {
  Owner owner;
  TMessageBoxEx box;
  box.CountdownSeconds = 2;
  std::vector<std::string> captions;
  int result = RunWithLook(
      [&] {
        return box.Execute(owner.hwnd, "", "组件下载", mtInformation, Buttons({mbOK, mbCancel}),
                           {"确定", "取消"}, {}, 1);
      },
      [&](HWND dialog) {
        for (const Child& c : DialogChildren(dialog)) {
          if (c.text.rfind("确定", 0) == 0 && (captions.empty() || captions.back() != c.text))
            captions.push_back(c.text);
        }
        return false;
      });
  EXPECT_EQ(result, mrOk);
  ASSERT_GE(captions.size(), 2u);
  EXPECT_EQ(captions[0], "确定(2)");
  EXPECT_EQ(captions[1], "确定(1)");
}

TEST(MessageBoxExDialog, ExecuteCheckedCarriesTheOneStateAndClosingGivesCancel) {
  Owner owner;
  TMessageBoxEx box;
  box.CheckState = true;
  bool wasChecked = false;
  int result = RunWithLook(
      [&] {
        return box.ExecuteChecked(owner.hwnd, "", "此功能需要下载所需组件才能正常工作。", mtInformation,
                                  Buttons({mbOK}), {"确定(&O)"}, "不再显示(&S)", 0);
      },
      [&](HWND dialog) {
        const Child* check = nullptr;
        auto children = DialogChildren(dialog);
        check = Find(children, "不再显示(&S)");
        if (!check) return false;
        wasChecked = SendMessageW(check->hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
        SendMessageW(check->hwnd, BM_CLICK, 0, 0);
        PostMessageW(dialog, WM_CLOSE, 0, 0);
        return true;
      });
  EXPECT_TRUE(wasChecked);
  EXPECT_EQ(result, mrCancel);
  EXPECT_FALSE(box.CheckState);
}

}  // namespace
}  // namespace vk::ui::win
