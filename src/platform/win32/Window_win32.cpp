// Top-level windows of other processes, for handing control to an instance already running.
#include <windows.h>

#include "platform/Window.h"
#include "platform/win32/WinText.h"

namespace vk::platform {
namespace {

HWND AsWindow(WindowHandle window) {
  return static_cast<HWND>(window);
}

Status CheckWindow(HWND window) {
  if (!window || !IsWindow(window)) return Error{kErrInvalidParameter, "not a window"};
  return Status::Ok();
}

struct ProcessWindowSearch {
  DWORD processId;
  HWND found;
};

BOOL CALLBACK MatchProcessWindow(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<ProcessWindowSearch*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == search->processId && IsWindowVisible(window) && IsWindowEnabled(window)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

Status BringToFront(WindowHandle handle) {
  HWND window = AsWindow(handle);
  if (Status s = CheckWindow(window); !s) return s;
  HWND foreground = GetForegroundWindow();
  if (foreground == window) {
    // A minimised window can stay the foreground window; the user still expects to see it.
    if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
    return Status::Ok();
  }

  // The system lets only the foreground thread give the foreground away; joining its input
  // queue to the target window's thread for the moment of the switch makes the request its own.
  const DWORD foregroundThread = foreground ? GetWindowThreadProcessId(foreground, nullptr) : 0;
  const DWORD windowThread = GetWindowThreadProcessId(window, nullptr);
  bool switched;
  if (foregroundThread == 0 || foregroundThread == windowThread) {
    switched = SetForegroundWindow(window) != FALSE;
  } else {
    const bool attached = AttachThreadInput(foregroundThread, windowThread, TRUE) != FALSE;
    BringWindowToTop(window);
    switched = SetForegroundWindow(window) != FALSE;
    if (attached) AttachThreadInput(foregroundThread, windowThread, FALSE);
  }
  ShowWindow(window, IsIconic(window) ? SW_RESTORE : SW_SHOW);
  if (!switched) {
    return Error{kErrAccessDenied, "the system did not let the window come to the front"};
  }
  return Status::Ok();
}

WindowHandle FirstWindowOfProcess(uint32_t processId) {
  if (processId == 0) return nullptr;
  ProcessWindowSearch search{processId, nullptr};
  EnumWindows(MatchProcessWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

WindowHandle FindWindowByClass(const std::string& className) {
  return FindWindowW(win::Widen(className).c_str(), nullptr);
}

Status RestoreWindow(WindowHandle handle) {
  HWND window = AsWindow(handle);
  if (Status s = CheckWindow(window); !s) return s;
  // A hung window of another process must not hang this one: the message is abandoned when the
  // receiver does not answer.
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutW(window, WM_SYSCOMMAND, SC_RESTORE, 0, SMTO_ABORTIFHUNG, 5000, &answer)) {
    return win::LastWin32Error("the window did not accept the restore request");
  }
  return Status::Ok();
}

Status SetWindowTitle(WindowHandle handle, const std::string& title) {
  HWND window = AsWindow(handle);
  if (Status s = CheckWindow(window); !s) return s;
  // SetWindowTextW sends WM_SETTEXT to another process's window and would wait for it forever
  // when that window hangs; the timed message gives up instead.
  std::wstring wide = win::Widen(title);
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()),
                           SMTO_ABORTIFHUNG, 1000, &answer)) {
    return win::LastWin32Error("the window did not accept its new title");
  }
  return Status::Ok();
}

std::string WindowTitle(WindowHandle handle) {
  HWND window = AsWindow(handle);
  if (!window || !IsWindow(window)) return {};
  wchar_t buffer[512] = {};
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(buffer),
                           SMTO_ABORTIFHUNG, 1000, &copied)) {
    return {};
  }
  return win::Narrow(std::wstring_view(buffer, copied));
}

}  // namespace vk::platform
