/*
 * Answers the builder's questions about source files through Win32 calls, widening each UTF-8 path
 * first; the functions share no state.
 */
#include <windows.h>

#include <ctime>

#include "SourceFacts.h"
#include "platform/win32/WinText.h"

namespace vk::iso {
namespace {

// FILETIME counts 100-ns steps since 1601; the Unix epoch lies 11644473600 seconds later.
int64_t UnixSeconds(const FILETIME& ft) {
  const uint64_t ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  // The subtraction is done on signed values, so that times before 1970 come out negative.
  // 116444736000000000 ticks give exactly 0.
  return static_cast<int64_t>(ticks / 10000000ULL) - 11644473600LL;
}

}  // namespace

bool IsHiddenEntry(const std::string& path, const std::string&) {
  const DWORD attributes = GetFileAttributesW(platform::win::Widen(path).c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a failed query would
  // count as hidden.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
}

Result<int64_t> ModifiedTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(platform::win::Widen(path).c_str(), GetFileExInfoStandard, &data)) {
    return MakeError(static_cast<uint32_t>(GetLastError()), "Cannot read the facts of \"" + path + "\".");
  }
  return UnixSeconds(data.ftLastWriteTime);
}

Status CheckReadable(const std::string& path) {
  // Sharing everything lets the open succeed beside programs that already hold the file open for
  // writing or deletion, as long as they share reading.
  HANDLE h = CreateFileW(platform::win::Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    return MakeError(static_cast<uint32_t>(GetLastError()), "The file \"" + path + "\" cannot be read.");
  }
  CloseHandle(h);
  return Status::Ok();
}

int LocalOffsetMinutes(int64_t unixSeconds) {
  const __time64_t t = unixSeconds;
  struct tm local {};
  if (_localtime64_s(&local, &t) != 0) return 0;
  // _mkgmtime reads the local broken-down time as if it were UTC; the difference is the offset.
  const __time64_t asUtc = _mkgmtime64(&local);
  // For t = 0 in a zone one hour east, the local clock shows 01:00, which reads as 3600 and gives
  // 60.
  return static_cast<int>((asUtc - t) / 60);
}

}  // namespace vk::iso
