// The main-thread dispatcher of the Windows build: a hidden message-only window of the creating
// thread. A call from another thread is queued and announced by a message posted to the window;
// the thread's message loop (or Pump) dispatches it to the window procedure, which runs the
// queued calls while the caller waits. A call therefore runs wherever the main thread takes its
// messages, also inside modal loops, as the pages' handlers expect.
#include <windows.h>

#include "platform/Dispatcher.h"
#include "platform/DispatcherQueue.h"
#include "platform/win32/WinText.h"

namespace vk::platform {
namespace {

constexpr UINT kRunCallsMessage = WM_APP + 0x4B1;
constexpr wchar_t kWindowClass[] = L"VelkaroDispatcherWindow";

class WindowDispatcher final : public Dispatcher {
 public:
  WindowDispatcher() : owner_(GetCurrentThreadId()) {}
  ~WindowDispatcher() override {
    Shutdown();
    if (window_) DestroyWindow(window_);
  }

  Status Open() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &WindowDispatcher::WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kWindowClass;
    // A second dispatcher (tests make several) finds the class registered already.
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
      return win::LastWin32Error("cannot register the dispatcher's window class");
    window_ = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              wc.hInstance, nullptr);
    if (!window_) return win::LastWin32Error("cannot create the dispatcher's window");
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return Status::Ok();
  }

  Status Call(const std::function<void()>& fn) override {
    if (queue_.IsShutDown()) return internal::DispatcherQueue::ShutDownError();
    if (OnMainThread()) {
      fn();
      return Status::Ok();
    }
    HWND window = window_;
    return queue_.Submit(fn, [window]() -> Status {
      if (!PostMessageW(window, kRunCallsMessage, 0, 0))
        return win::LastWin32Error("cannot post to the main thread's dispatcher window");
      return Status::Ok();
    });
  }

  int Pump(uint32_t waitMs) override {
    ran_ = 0;
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE) && waitMs > 0)
      MsgWaitForMultipleObjectsEx(0, nullptr, waitMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // The quit request belongs to the thread's real message loop: give it back.
        PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    return ran_;
  }

  void Shutdown() override { queue_.Shutdown(); }
  bool OnMainThread() const override { return GetCurrentThreadId() == owner_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kRunCallsMessage) {
      auto* self = reinterpret_cast<WindowDispatcher*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      if (self) self->ran_ += self->queue_.RunQueued();
      return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

  const DWORD owner_;
  HWND window_ = nullptr;
  internal::DispatcherQueue queue_;
  int ran_ = 0;
};

}  // namespace

Result<std::unique_ptr<Dispatcher>> Dispatcher::Create() {
  auto dispatcher = std::make_unique<WindowDispatcher>();
  if (Status s = dispatcher->Open(); !s) return s.error();
  return std::unique_ptr<Dispatcher>(std::move(dispatcher));
}

}  // namespace vk::platform
