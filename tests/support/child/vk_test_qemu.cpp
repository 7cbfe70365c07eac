// A stand-in for the emulator "myqemu.exe" in the Windows tests of the simulated boot. It appends
// its whole command line (one line) to the file named by VELKARO_QEMU_RECORD, opens a visible,
// enabled top-level window with the title "QEMU", and ends when that window is closed (or when it
// is killed). The window's class is named by VELKARO_QEMU_WINDOW_CLASS ("VkTestQemu" without it):
// tests that run at the same time each give their stand-in a class of its own, so that none of
// them mistakes another test's emulator window for its own. After the window is closed it appends the title the
// window had last, so a test sees what the adapter made of it.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::wstring g_record;

void Append(const std::wstring& line) {
  if (g_record.empty()) return;
  FILE* f = _wfopen(g_record.c_str(), L"ab");
  if (!f) return;
  const int n = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, utf8.data(), n, nullptr, nullptr);
  std::fprintf(f, "%s\n", utf8.c_str());
  std::fclose(f);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_CLOSE) {
    wchar_t title[512] = {};
    GetWindowTextW(window, title, 512);
    Append(std::wstring(L"title: ") + title);
    DestroyWindow(window);
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  wchar_t record[1024] = {};
  if (GetEnvironmentVariableW(L"VELKARO_QEMU_RECORD", record, 1024) > 0) g_record = record;
  Append(std::wstring(L"command: ") + GetCommandLineW());
  wchar_t className[256] = L"VkTestQemu";
  wchar_t fromEnvironment[256] = {};
  DWORD length = GetEnvironmentVariableW(L"VELKARO_QEMU_WINDOW_CLASS", fromEnvironment, 256);
  if (length > 0 && length < 256) wcscpy(className, fromEnvironment);
  WNDCLASSW cls{};
  cls.lpfnWndProc = WindowProc;
  cls.hInstance = instance;
  cls.lpszClassName = className;
  RegisterClassW(&cls);
  HWND window = CreateWindowExW(0, className, L"QEMU", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                CW_USEDEFAULT, CW_USEDEFAULT, 320, 200, nullptr, nullptr,
                                instance, nullptr);
  if (!window) return 1;
  ShowWindow(window, SW_SHOWNORMAL);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
