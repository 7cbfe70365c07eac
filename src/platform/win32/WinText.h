// Helpers at the Win32 boundary of the Windows build: UTF-8 to UTF-16 and back, and errors that
// carry the system's own message text. A public header of the platform layer for Windows code
// only: the win32/ folders of the other libraries include it when they call the system themselves
// (docs/platform.md, "Public headers").
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/Result.h"

namespace vk::platform::win {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

// The system's message text for a Win32 error code, without the trailing line break.
std::string SystemMessage(DWORD code);

// An Error with the Win32 code and the text "context: system message (code N)".
Error Win32Error(DWORD code, const std::string& context);
// Win32Error of GetLastError(), read before anything else can change it.
Error LastWin32Error(const std::string& context);
// An Error for a COM result: Win32 codes wrapped in an HRESULT are unwrapped.
Error HResultError(HRESULT hr, const std::string& context);

// Replaces forward slashes by backslashes: some shell calls accept only the latter.
std::wstring BackslashPath(std::wstring path);

}  // namespace vk::platform::win
