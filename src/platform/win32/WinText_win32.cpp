/*
 * Converts text between UTF-8 and UTF-16 and turns Win32 and COM codes into Error values with
 * readable text. Both conversions call the system twice, first to measure and then to convert, and
 * give an empty string when measuring fails. The error builders all draw their wording from
 * SystemMessage, which passes the system's UTF-16 text through Narrow.
 */
#include <climits>

#include "platform/win32/WinHandle.h"
#include "platform/win32/WinText.h"

namespace vk::platform::win {

std::wstring Widen(std::string_view utf8) {
  // The system call takes the length as an int and fails on a length of zero, so both cases end
  // here.
  if (utf8.empty() || utf8.size() > static_cast<size_t>(INT_MAX)) return {};
  const int len = static_cast<int>(utf8.size());
  // Without MB_ERR_INVALID_CHARS, malformed bytes become U+FFFD instead of failing the call.
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), len, nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), len, out.data(), n);
  return out;
}

std::string Narrow(std::wstring_view wide) {
  if (wide.empty() || wide.size() > static_cast<size_t>(INT_MAX)) return {};
  const int len = static_cast<int>(wide.size());
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), len, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), len, out.data(), n, nullptr, nullptr);
  return out;
}

std::string SystemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // Takes over the buffer before the check below, so that both returns free it.
  LocalMemory<wchar_t*> owner(buffer);
  if (n == 0 || !buffer) return "unknown error";
  std::wstring_view text(buffer, n);
  // The full stop goes too, because more text follows: code 5 reads "context: Access is denied
  // (code 5)" on an English system.
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' ||
                           text.back() == L'.')) {
    text.remove_suffix(1);
  }
  return Narrow(text);
}

Error Win32Error(DWORD code, const std::string& context) {
  return Error{code, context + ": " + SystemMessage(code) + " (code " + std::to_string(code) + ")"};
}

Error LastWin32Error(const std::string& context) {
  const DWORD code = GetLastError();
  return Win32Error(code, context);
}

Error HResultError(HRESULT hr, const std::string& context) {
  const DWORD value = static_cast<DWORD>(hr);
  // 0x80070005 carries the Win32 facility and becomes plain code 5; 0x80004005 does not, so it
  // keeps its whole value and is shown in hex.
  if (HRESULT_FACILITY(hr) == FACILITY_WIN32) return Win32Error(HRESULT_CODE(hr), context);
  char hex[16];
  snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(value));
  return Error{value, context + ": " + SystemMessage(value) + " (" + hex + ")"};
}

std::wstring BackslashPath(std::wstring path) {
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

}  // namespace vk::platform::win
