// Device events on Windows: a hidden window registered for notifications of the USB device
// interface class. The window is a hidden top-level window, not a message-only one, because the
// system broadcasts volume arrivals and removals only to top-level windows. It lives on the
// listener's own thread, which runs its message loop, so the listener works the same under a
// window's message loop and in the console program.
// clang-format off
#include <windows.h>
#include <dbt.h>
// clang-format on

#include <future>
#include <thread>

#include "disk/uDiskNotifier.h"
#include "disk/uDiskNotifierRaise.h"
#include "disk/win32/uDeviceChange.h"
#include "platform/win32/WinText.h"

namespace vk {

namespace internal {

TDeviceChange DecodeDeviceChange(uintptr_t event, const void* data) {
  TDeviceChange change;
  if ((event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) || !data) return change;
  const bool arrival = event == DBT_DEVICEARRIVAL;
  const auto* header = static_cast<const DEV_BROADCAST_HDR*>(data);
  if (header->dbch_devicetype == DBT_DEVTYP_VOLUME) {
    const auto* volume = static_cast<const DEV_BROADCAST_VOLUME*>(data);
    // A media change in a drive that stays (a disc put in) is not a volume coming or going.
    if (volume->dbcv_flags & DBTF_MEDIA) return change;
    for (int bit = 0; bit < 26; ++bit) {
      if (volume->dbcv_unitmask & (1u << bit)) {
        change.kind = arrival ? TDeviceChangeKind::VolumeArrived : TDeviceChangeKind::VolumeRemoved;
        change.letter = std::string(1, static_cast<char>('A' + bit));
        break;
      }
    }
  } else if (header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
    change.kind = arrival ? TDeviceChangeKind::DeviceArrived : TDeviceChangeKind::DeviceRemoved;
  }
  return change;
}

}  // namespace internal

namespace {

// The USB device interface class {A5DCBF10-6530-11D2-901F-00C04FB951ED}.
constexpr GUID kUsbDeviceInterface = {
    0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

constexpr wchar_t kWindowClass[] = L"VelkaroDiskNotifier";

class WindowListener final : public TDeviceListener {
 public:
  explicit WindowListener(TDeviceEvents events) : events_(std::move(events)) {}

  // Starts the thread and waits until its window exists and is registered, or has failed.
  Status Start() {
    std::promise<Status> ready;
    std::future<Status> started = ready.get_future();
    thread_ = std::thread([this, &ready] { Run(ready); });
    Status s = started.get();
    if (!s) thread_.join();
    return s;
  }

  ~WindowListener() override {
    if (!thread_.joinable()) return;
    // The window's own thread destroys it; that ends the message loop.
    if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);
    thread_.join();
  }

  void* NativeWindow() const override { return window_; }

 private:
  // Owns the registration and the window on the listener's thread, in the order they must go.
  struct ThreadResources {
    HWND window = nullptr;
    HDEVNOTIFY notification = nullptr;
    ~ThreadResources() {
      if (notification) UnregisterDeviceNotification(notification);
      if (window && IsWindow(window)) DestroyWindow(window);
    }
  };

  static Status RegisterWindowClass() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &WindowListener::WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kWindowClass;
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
      return platform::win::LastWin32Error("cannot register the device notification window");
    return Status::Ok();
  }

  void Run(std::promise<Status>& ready) {
    ThreadResources resources;
    if (Status s = RegisterWindowClass(); !s) {
      ready.set_value(s);
      return;
    }
    resources.window = CreateWindowExW(WS_EX_TOOLWINDOW, kWindowClass, L"", WS_POPUP, 0, 0, 0, 0,
                                       nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!resources.window) {
      ready.set_value(
          platform::win::LastWin32Error("cannot create the device notification window"));
      return;
    }
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = kUsbDeviceInterface;
    resources.notification =
        RegisterDeviceNotificationW(resources.window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    if (!resources.notification) {
      ready.set_value(
          platform::win::LastWin32Error("cannot register for USB device notifications"));
      return;
    }
    window_ = resources.window;
    ready.set_value(Status::Ok());
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<WindowListener*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
      case WM_DEVICECHANGE:
        if (self) self->OnDeviceChange(wParam, reinterpret_cast<const void*>(lParam));
        return TRUE;
      case WM_CLOSE:
        DestroyWindow(window);
        return 0;
      case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
      default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
  }

  void OnDeviceChange(WPARAM event, const void* data) {
    const internal::TDeviceChange change = internal::DecodeDeviceChange(event, data);
    switch (change.kind) {
      case internal::TDeviceChangeKind::VolumeArrived:
        internal::RaiseDeviceEvent(events_, events_.OnVolumeArrived, change.letter);
        break;
      case internal::TDeviceChangeKind::VolumeRemoved:
        internal::RaiseDeviceEvent(events_, events_.OnVolumeRemoved, change.letter);
        break;
      case internal::TDeviceChangeKind::DeviceArrived:
        internal::RaiseDeviceEvent(events_, events_.OnDeviceArrived);
        break;
      case internal::TDeviceChangeKind::DeviceRemoved:
        internal::RaiseDeviceEvent(events_, events_.OnDeviceRemoved);
        break;
      case internal::TDeviceChangeKind::None:
        break;
    }
  }

  const TDeviceEvents events_;
  std::thread thread_;
  // Set by the listener's thread before Start returns; read by the destructor after that.
  HWND window_ = nullptr;
};

}  // namespace

Result<std::unique_ptr<TDeviceListener>> StartSystemListener(TDeviceEvents events) {
  auto listener = std::make_unique<WindowListener>(std::move(events));
  if (Status s = listener->Start(); !s) return s.error();
  return std::unique_ptr<TDeviceListener>(std::move(listener));
}

}  // namespace vk
