// The system's well-known folders and unique temporary files.
// The other Windows headers need windows.h before them.
// clang-format off
#include <windows.h>
#include <shlobj.h>
// clang-format on

#include <atomic>
#include <cstdio>

#include "platform/FileSystem.h"
#include "platform/win32/WinHandle.h"
#include "platform/win32/WinText.h"

namespace vk::platform {
namespace {

std::string WithDelim(std::string path) {
  if (!path.empty() && !IsPathDelim(path.back())) path += '\\';
  return path;
}

// Calls of the shape "fill this buffer of N characters, return the length or the size needed".
template <class Call>
std::string FolderFromCall(Call call) {
  std::wstring buffer(MAX_PATH + 1, L'\0');
  UINT n = call(buffer.data(), static_cast<UINT>(buffer.size()));
  if (n >= buffer.size()) {
    buffer.assign(n + 1, L'\0');
    n = call(buffer.data(), static_cast<UINT>(buffer.size()));
  }
  if (n == 0 || n >= buffer.size()) return {};
  return win::Narrow(std::wstring_view(buffer.data(), n));
}

}  // namespace

std::string TempDirectory() {
  std::string path = FolderFromCall(
      [](wchar_t* b, UINT size) { return static_cast<UINT>(GetTempPathW(size, b)); });
  // The temp folder often comes in 8.3 form; the long form is what users and logs recognise.
  std::wstring shortForm = win::Widen(path);
  DWORD n = GetLongPathNameW(shortForm.c_str(), nullptr, 0);
  if (n > 0) {
    std::wstring longForm(n, L'\0');
    n = GetLongPathNameW(shortForm.c_str(), longForm.data(), n);
    if (n > 0 && n < longForm.size()) path = win::Narrow(std::wstring_view(longForm.data(), n));
  }
  return WithDelim(path);
}

Result<std::string> CreateUniqueFile(const std::string& folder, const std::string& prefix) {
  // GetTempFileNameW keeps only three characters of the prefix; the whole prefix is wanted, so
  // candidate names are made here and created with CREATE_NEW, which fails on any existing name.
  static std::atomic<uint32_t> counter{0};
  const std::string base = WithDelim(folder) + prefix;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    char suffix[32];
    snprintf(suffix, sizeof suffix, "%04lX%04X.tmp",
             static_cast<unsigned long>(GetCurrentProcessId() & 0xFFFF),
             static_cast<unsigned>((counter++ + GetTickCount()) & 0xFFFF));
    std::string candidate = base + suffix;
    win::UniqueHandle file(CreateFileW(win::Widen(candidate).c_str(), GENERIC_WRITE, 0, nullptr,
                                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) return candidate;
    DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      return win::Win32Error(error, "cannot create a file in \"" + folder + "\"");
    }
  }
  return Error{kErrGeneric, "no unused file name left in \"" + folder + "\""};
}

std::string WindowsDirectory() {
  return WithDelim(
      FolderFromCall([](wchar_t* b, UINT size) { return GetWindowsDirectoryW(b, size); }));
}

std::string SystemDirectory() {
  return WithDelim(
      FolderFromCall([](wchar_t* b, UINT size) { return GetSystemDirectoryW(b, size); }));
}

std::string SpecialFolderPath(int csidl) {
  wchar_t buffer[MAX_PATH + 1] = {};
  if (!SHGetSpecialFolderPathW(nullptr, buffer, csidl, FALSE)) return {};
  return win::Narrow(buffer);
}

}  // namespace vk::platform
