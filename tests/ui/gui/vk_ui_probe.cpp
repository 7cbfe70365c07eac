// vk_ui_probe: looks at the running window program from outside, as a user's tools would, for
// the window tests (tests/ui/gui/test_main_window.sh). Prints what it finds as "key=value"
// lines; exits 1 when the thing asked for is not there, and 3 when what it was asked to bring about
// did not happen within 30 seconds.
//
//   vk_ui_probe main         the main window's title and client size
//   vk_ui_probe page         the identifier of the page shown in the container
//   vk_ui_probe devices      the items of the USB page's device box
//   vk_ui_probe combo ID     the items of the USB page's box with the control identifier ID
//   vk_ui_probe select ID N  selects item N of that box as the user would and returns once the
//                            page has handled the choice ("answer=handled") or has opened a
//                            message box in answer ("answer=box"); exits 3 when neither happens
//   vk_ui_probe status       the progress page's status text (its window text)
//   vk_ui_probe hold PATH S  holds the file PATH open without sharing for S seconds, as another
//                            program that uses the disk would; prints "held" once it holds it
//   vk_ui_probe message      the open message box: its title, text and buttons
//   vk_ui_probe press TEXT   presses the message box's button captioned TEXT and returns once
//                            that box has gone; exits 3 when it stays open
//   vk_ui_probe input        the input state of the main window's thread: a menu open, a move
//                            by the mouse running, the mouse captured, the window in the
//                            foreground, the time of the last input anywhere, and whether every
//                            window of the program has painted what it invalidated
//   vk_ui_probe close        asks the main window to close (WM_CLOSE)
//   vk_ui_probe window CLASS the top-level window of the class CLASS (another program's, such as
//                            the emulator the simulated boot starts): its title and visibility
//   vk_ui_probe closewindow CLASS  asks that window to close (WM_CLOSE), as its close button does
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Utf8(const std::wstring& w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

std::wstring Text(HWND w) {
  wchar_t buf[2048] = {};
  // WM_GETTEXT reaches the controls of another process too.
  SendMessageTimeoutW(w, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 5000, nullptr);
  return buf;
}

std::wstring ClassOf(HWND w) {
  wchar_t buf[128] = {};
  GetClassNameW(w, buf, 128);
  return buf;
}

std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> out;
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) out.push_back(c);
  return out;
}

// The one-line form of a text: line breaks as "\n".
std::string OneLine(const std::wstring& w) {
  std::string s = Utf8(w), out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') continue;
    if (s[i] == '\n') out += "\\n";
    else out += s[i];
  }
  return out;
}

HWND MainWindow() { return FindWindowW(L"TVKRUSBTool", nullptr); }

struct TBoxSearch {
  DWORD process;
  HWND found;
};
BOOL CALLBACK FindBox(HWND hwnd, LPARAM lp) {
  auto* s = reinterpret_cast<TBoxSearch*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid != s->process || ClassOf(hwnd) != L"TMessageForm") return TRUE;
  s->found = hwnd;
  return FALSE;
}

// The message box of the window program; other programs on the display may show their own.
HWND MessageBoxOf(HWND main) {
  if (!main) return nullptr;
  TBoxSearch s{0, nullptr};
  GetWindowThreadProcessId(main, &s.process);
  EnumWindows(FindBox, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

HWND Container(HWND main) {
  for (HWND c : Children(main)) {
    if (ClassOf(c) == L"Static") return c;
  }
  return nullptr;
}

// Every descendant window of a window.
BOOL CALLBACK CollectChild(HWND hwnd, LPARAM lp) {
  reinterpret_cast<std::vector<HWND>*>(lp)->push_back(hwnd);
  return TRUE;
}

// Whether a window and its visible descendants have no part left to paint. A window that has
// invalidated something but not yet painted it keeps an update region until its WM_PAINT.
bool Painted(HWND top) {
  std::vector<HWND> all{top};
  EnumChildWindows(top, CollectChild, reinterpret_cast<LPARAM>(&all));
  for (HWND w : all) {
    if (IsWindowVisible(w) && GetUpdateRect(w, nullptr, FALSE)) return false;
  }
  return true;
}

// The callback of "select": the page's handler of the choice has returned.
void CALLBACK ChoiceHandled(HWND, UINT, ULONG_PTR data, LRESULT) { *reinterpret_cast<bool*>(data) = true; }

// How long the probe waits for what it was asked to bring about before it gives up.
constexpr DWORD kActionTimeoutMs = 30000;

// The USB page's boxes carry these identifiers (fuUSBDevice.h); pages are their number + 1.
constexpr int kDeviceBoxId = 101;
constexpr int kUsbPageId = 1;
constexpr int kProgressPageId = 6;
// The event on which "hold" waits and which "release" sets.
constexpr const wchar_t* kReleaseEvent = L"vk_ui_probe_release";

HWND Page(HWND main, int id) {
  HWND container = Container(main);
  if (!container) return nullptr;
  for (HWND p : Children(container)) {
    if (GetDlgCtrlID(p) == id) return p;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  std::string cmd = argc > 1 ? argv[1] : "";
  HWND main = MainWindow();
  if (cmd == "main") {
    if (!main) return 1;
    RECT r;
    GetClientRect(main, &r);
    std::printf("title=%s\nclient=%ldx%ld\nvisible=%d\nenabled=%d\n", OneLine(Text(main)).c_str(),
                r.right, r.bottom, IsWindowVisible(main) ? 1 : 0, IsWindowEnabled(main) ? 1 : 0);
    return 0;
  }
  if (cmd == "page") {
    HWND container = main ? Container(main) : nullptr;
    if (!container) return 1;
    int shown = 0;
    for (HWND p : Children(container)) {
      if (IsWindowVisible(p)) {
        std::printf("page=%d\n", GetDlgCtrlID(p));
        ++shown;
      }
    }
    std::printf("shown=%d\n", shown);
    return 0;
  }
  if (cmd == "devices" || cmd == "combo") {
    HWND usb = main ? Page(main, kUsbPageId) : nullptr;
    int id = cmd == "devices" ? kDeviceBoxId : (argc > 2 ? std::atoi(argv[2]) : 0);
    HWND c = usb ? GetDlgItem(usb, id) : nullptr;
    if (!c || ClassOf(c) != L"ComboBox") return 1;
    LRESULT n = SendMessageW(c, CB_GETCOUNT, 0, 0);
    std::printf("count=%ld\n", static_cast<long>(n));
    for (LRESULT i = 0; i < n; ++i) {
      wchar_t buf[512] = {};
      SendMessageW(c, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(buf));
      std::printf("item=%s\n", Utf8(buf).c_str());
    }
    std::printf("selected=%ld\n", static_cast<long>(SendMessageW(c, CB_GETCURSEL, 0, 0)));
    return 0;
  }
  if (cmd == "select") {
    HWND usb = main ? Page(main, kUsbPageId) : nullptr;
    int id = argc > 2 ? std::atoi(argv[2]) : 0;
    HWND c = usb ? GetDlgItem(usb, id) : nullptr;
    if (!c || argc < 4) return 1;
    if (SendMessageW(c, CB_SETCURSEL, std::atoi(argv[3]), 0) == CB_ERR) return 1;
    // The notification a user's choice sends. It is sent with a callback rather than waited for:
    // a page that answers with a message box returns only when the box is closed, and the test
    // has to see and answer that box. The callback comes when the page's handler has returned.
    bool handled = false;
    if (!SendMessageCallbackW(usb, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                              reinterpret_cast<LPARAM>(c), ChoiceHandled, reinterpret_cast<ULONG_PTR>(&handled))) {
      return 1;
    }
    DWORD start = GetTickCount();
    while (GetTickCount() - start < kActionTimeoutMs) {
      // The callback arrives as a message of this thread's queue.
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
      if (handled) {
        std::printf("answer=handled\n");
        return 0;
      }
      if (MessageBoxOf(main)) {
        std::printf("answer=box\n");
        return 0;
      }
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    std::fprintf(stderr, "the page neither handled the choice nor opened a box\n");
    return 3;
  }
  if (cmd == "status") {
    HWND progress = main ? Page(main, kProgressPageId) : nullptr;
    if (!progress) return 1;
    std::printf("status=%s\nshown=%d\n", OneLine(Text(progress)).c_str(),
                IsWindowVisible(progress) ? 1 : 0);
    return 0;
  }
  if (cmd == "hold") {
    int wargc = 0;
    LPWSTR* wargv = CommandLineToArgvW(GetCommandLineW(), &wargc);
    std::wstring path = wargv && wargc > 2 ? wargv[2] : L"";
    if (wargv) LocalFree(wargv);
    // The release event exists before the file is held, so that a release can never be missed.
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, kReleaseEvent);
    if (!release) return 1;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
      CloseHandle(release);
      return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    // Held until "release", at most the given seconds: a test that stops early frees the file too.
    WaitForSingleObject(release, static_cast<DWORD>(argc > 3 ? std::atoi(argv[3]) : 10) * 1000);
    CloseHandle(f);
    CloseHandle(release);
    return 0;
  }
  if (cmd == "release") {
    HANDLE release = OpenEventW(EVENT_MODIFY_STATE, FALSE, kReleaseEvent);
    if (!release) return 1;
    SetEvent(release);
    CloseHandle(release);
    return 0;
  }
  if (cmd == "message" || cmd == "press") {
    HWND box = MessageBoxOf(main);
    if (!box) return 1;
    if (cmd == "message") {
      std::printf("title=%s\n", OneLine(Text(box)).c_str());
      for (HWND c : Children(box)) {
        std::wstring cls = ClassOf(c);
        if (cls == L"Static" && !Text(c).empty()) std::printf("text=%s\n", OneLine(Text(c)).c_str());
        if (cls == L"Button") std::printf("button=%s\n", OneLine(Text(c)).c_str());
      }
      return 0;
    }
    // The caption comes from the wide command line: the narrow arguments are in the ANSI code
    // page, which cannot hold Chinese in every round of the tests.
    int wargc = 0;
    LPWSTR* wargv = CommandLineToArgvW(GetCommandLineW(), &wargc);
    std::wstring want = wargv && wargc > 2 ? wargv[2] : L"";
    if (wargv) LocalFree(wargv);
    for (HWND c : Children(box)) {
      if (ClassOf(c) == L"Button" && Text(c) == want) {
        PostMessageW(c, BM_CLICK, 0, 0);
        // The box is destroyed when its loop has taken the press; whatever the answer starts
        // (another box, a task) comes after that.
        DWORD start = GetTickCount();
        while (IsWindow(box)) {
          if (GetTickCount() - start >= kActionTimeoutMs) {
            std::fprintf(stderr, "the box is still open after the press\n");
            return 3;
          }
          Sleep(10);
        }
        return 0;
      }
    }
    return 1;
  }
  if (cmd == "window" || cmd == "closewindow") {
    // The class comes from the wide command line, like the captions of "press".
    int wargc = 0;
    LPWSTR* wargv = CommandLineToArgvW(GetCommandLineW(), &wargc);
    std::wstring cls = wargv && wargc > 2 ? wargv[2] : L"";
    if (wargv) LocalFree(wargv);
    HWND w = cls.empty() ? nullptr : FindWindowW(cls.c_str(), nullptr);
    if (!w) return 1;
    if (cmd == "closewindow") {
      PostMessageW(w, WM_CLOSE, 0, 0);
      return 0;
    }
    std::printf("title=%s\nvisible=%d\n", OneLine(Text(w)).c_str(), IsWindowVisible(w) ? 1 : 0);
    return 0;
  }
  if (cmd == "input") {
    if (!main) return 1;
    // The main window's thread runs the menus, the move loop and the message boxes; another
    // process reads its input state from the window server.
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(main, nullptr), &gui)) return 1;
    LASTINPUTINFO last{};
    last.cbSize = sizeof last;
    GetLastInputInfo(&last);
    std::printf("menu=%d\nmovesize=%d\ncapture=%d\nforeground=%d\nlastinput=%lu\npainted=%d\n",
                (gui.flags & (GUI_INMENUMODE | GUI_POPUPMENUMODE)) ? 1 : 0,
                (gui.flags & GUI_INMOVESIZE) ? 1 : 0, gui.hwndCapture ? 1 : 0,
                GetForegroundWindow() == main ? 1 : 0, static_cast<unsigned long>(last.dwTime),
                Painted(main) ? 1 : 0);
    return 0;
  }
  if (cmd == "close") {
    if (!main) return 1;
    PostMessageW(main, WM_CLOSE, 0, 0);
    return 0;
  }
  std::fprintf(stderr,
               "usage: vk_ui_probe main|page|devices|combo ID|select ID N|status|hold PATH S|"
               "release|message|press TEXT|input|close|window CLASS|closewindow CLASS\n");
  return 2;
}
