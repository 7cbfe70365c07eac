// Symbolic links and junctions on Windows: an empty file or folder that receives the link's
// reparse data through FSCTL_SET_REPARSE_POINT. That call is used rather than
// CreateSymbolicLinkW because it makes junctions too, keeps the names exactly as the image has
// them, and answers truthfully: Wine's CreateSymbolicLinkW reports success and makes nothing,
// while the control code fails there with ERROR_NOT_SUPPORTED. A refused link leaves nothing
// behind and is reported as left out.
#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <vector>

#include "imaging/LinkWriter.h"
#include "platform/SystemErrorText.h"
#include "platform/Text.h"

namespace vk::imaging {

namespace {

FILETIME LinkFileTime(std::chrono::system_clock::time_point time) {
  constexpr int64_t kEpochDifference = 116444736000000000LL;
  const int64_t steps =
      std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count() / 100 +
      kEpochDifference;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(steps & 0xFFFFFFFF);
  ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(steps) >> 32);
  return ft;
}

}  // namespace

Status WriteLink(const LinkToWrite& link) {
  const WindowsLinkNames names = WindowsLinkTarget(link.link, link.fixed, link.root);
  auto data = EncodeReparseLink(link.link.tag, names, link.link.relative);
  if (!data) return data.error();
  const std::wstring path = platform::FsPath(link.path).wstring();
  const bool made = link.isDirectory ? CreateDirectoryW(path.c_str(), nullptr) != 0 : [&] {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
  }();
  if (!made) {
    const DWORD code = GetLastError();
    return Error{code, "cannot make " + link.path + ": " + platform::SystemErrorText(code)};
  }
  auto removePlaceholder = [&] {
    if (link.isDirectory) {
      RemoveDirectoryW(path.c_str());
    } else {
      DeleteFileW(path.c_str());
    }
  };
  HANDLE handle =
      CreateFileW(path.c_str(), GENERIC_WRITE | FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    removePlaceholder();
    return Error{code, "cannot open " + link.path + ": " + platform::SystemErrorText(code)};
  }
  // The buffer: tag, length of the data, a reserved word, then the data.
  std::vector<uint8_t> buffer(8 + data->size());
  const uint32_t tag = link.link.tag;
  const uint16_t length = static_cast<uint16_t>(data->size());
  std::memcpy(buffer.data(), &tag, 4);
  std::memcpy(buffer.data() + 4, &length, 2);
  std::memcpy(buffer.data() + 8, data->data(), data->size());
  DWORD returned = 0;
  if (!DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer.data(),
                       static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr)) {
    const DWORD code = GetLastError();
    CloseHandle(handle);
    removePlaceholder();
    return Error{kErrNotSupported, "the system refused the link " + link.path + " to " +
                                       names.print + ": " + platform::SystemErrorText(code)};
  }
  // The link's own times, through the handle that does not follow it.
  const FILETIME written = LinkFileTime(link.writeTime);
  const BOOL timed = SetFileTime(handle, nullptr, &written, &written);
  const DWORD timeError = GetLastError();
  CloseHandle(handle);
  if (!timed) {
    return Error{timeError, "cannot set the time of the link " + link.path + ": " +
                                platform::SystemErrorText(timeError)};
  }
  return Status::Ok();
}

}  // namespace vk::imaging
