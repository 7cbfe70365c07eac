// Recursive copy and delete through the shell's file operation, which handles attributes,
// read-only files and nested folders the way the user's own file manager does.
// The other Windows headers need windows.h before them.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "platform/FileSystem.h"
#include "platform/win32/WinText.h"

namespace vk::platform {
namespace {

// The shell takes lists of names, each NUL-terminated, the list ended by a second NUL. It also
// resolves relative names against the current folder of the moment, so names are made absolute
// first, and it does not accept forward slashes.
std::wstring ShellList(const std::string& path) {
  std::wstring wide = win::BackslashPath(win::Widen(path));
  DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n > 0) {
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
    if (n > 0 && n < full.size()) wide.assign(full.data(), n);
  }
  wide.push_back(L'\0');
  wide.push_back(L'\0');
  return wide;
}

Status RunShellOperation(UINT operation, const std::string& from, const std::string& to,
                         const std::string& what) {
  std::wstring fromList = ShellList(from);
  std::wstring toList = to.empty() ? std::wstring() : ShellList(to);
  SHFILEOPSTRUCTW op{};
  op.wFunc = operation;
  op.pFrom = fromList.c_str();
  op.pTo = toList.empty() ? nullptr : toList.c_str();
  op.fFlags = FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI | FOF_SILENT;
  const int result = SHFileOperationW(&op);
  if (result == 0 && !op.fAnyOperationsAborted) return Status::Ok();
  if (op.fAnyOperationsAborted) return Error{kErrCancelled, what + " was aborted"};
  // The shell's own result numbers above 0x70 (DE_xxx) are not Win32 codes and have no system
  // text; the smaller ones are the Win32 codes.
  if (result > 0 && result < 0x71) return win::Win32Error(static_cast<DWORD>(result), what);
  char hex[16];
  snprintf(hex, sizeof hex, "0x%X", static_cast<unsigned>(result));
  return Error{static_cast<uint32_t>(result), what + ": the shell reported error " + hex};
}

}  // namespace

Status CopyTreeTo(const std::string& source, const std::string& target) {
  return RunShellOperation(FO_COPY, source, target,
                           "copying \"" + source + "\" to \"" + target + "\"");
}

Status DeleteTreeAt(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 3 && IsPathDelim(trimmed.back())) trimmed.pop_back();
  if (!PathExists(trimmed)) {
    return Error{kErrFileNotFound, "cannot delete \"" + trimmed + "\": it does not exist"};
  }
  return RunShellOperation(FO_DELETE, trimmed, "", "deleting \"" + trimmed + "\"");
}

}  // namespace vk::platform
