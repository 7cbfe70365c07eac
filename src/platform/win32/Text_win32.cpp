// Code-page conversions of the Windows build. Tool output and "ANSI" file contents are in the
// system's ANSI or OEM code page; inside the program everything is UTF-8.
#include <climits>

#include "platform/Text.h"
#include "platform/win32/WinText.h"

namespace vk::platform {
namespace {

std::string CodePageToUtf8(UINT codePage, std::string_view bytes) {
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX)) return {};
  const int len = static_cast<int>(bytes.size());
  int n = MultiByteToWideChar(codePage, 0, bytes.data(), len, nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, bytes.data(), len, wide.data(), n);
  return win::Narrow(wide);
}

}  // namespace

uint32_t AnsiCodePage() {
  return GetACP();
}
uint32_t OemCodePage() {
  return GetOEMCP();
}

std::string AnsiToUtf8(std::string_view bytes) {
  return CodePageToUtf8(CP_ACP, bytes);
}
std::string OemToUtf8(std::string_view bytes) {
  return CodePageToUtf8(CP_OEMCP, bytes);
}

static std::string Utf8ToCodePageLossy(UINT codePage, std::string_view text) {
  std::wstring wide = win::Widen(text);
  if (wide.empty() || wide.size() > static_cast<size_t>(INT_MAX)) return {};
  const int len = static_cast<int>(wide.size());
  // Null default-character arguments make the system substitute its own default ('?'), and are
  // required when the code page is UTF-8.
  int n = WideCharToMultiByte(codePage, 0, wide.data(), len, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(codePage, 0, wide.data(), len, out.data(), n, nullptr, nullptr);
  return out;
}

std::string Utf8ToAnsi(std::string_view text) { return Utf8ToCodePageLossy(CP_ACP, text); }
Result<std::string> Utf8ToCodePage(std::string_view text, uint32_t codePage) {
  std::wstring wide = win::Widen(text);
  if (wide.empty()) return std::string();
  if (wide.size() > static_cast<size_t>(INT_MAX))
    return MakeError(kErrInvalidParameter, "the text is too long to convert");
  const int len = static_cast<int>(wide.size());
  BOOL lost = FALSE;
  // The "lost" flag may only be asked for real code pages, not UTF-8.
  BOOL* lostFlag = codePage == CP_UTF8 ? nullptr : &lost;
  int n = WideCharToMultiByte(codePage, 0, wide.data(), len, nullptr, 0, nullptr, lostFlag);
  if (n <= 0) return MakeError(kErrNotSupported, "this system has no code page " + std::to_string(codePage));
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(codePage, 0, wide.data(), len, out.data(), n, nullptr, lostFlag);
  if (lost)
    return MakeError(kErrNoUnicodeTranslation, "\"" + std::string(text) + "\" has no form in code page " +
                                               std::to_string(codePage));
  return out;
}

std::filesystem::path FsPath(std::string_view utf8) {
  return std::filesystem::path(win::Widen(utf8));
}

std::string PathText(const std::filesystem::path& path) {
  return win::Narrow(path.native());
}

}  // namespace vk::platform
