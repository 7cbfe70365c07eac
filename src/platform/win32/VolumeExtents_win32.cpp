// The one extents query of the Windows build: the layout reader (dynamic disks), the volume code
// (letters, volume devices), the disk list (the disks under the system and the program) and the
// drive lock all ask it here.
#include <windows.h>

#include <winioctl.h>

#include <cstddef>
#include <cstdint>

#include "platform/FileSystem.h"
#include "platform/Strings.h"
#include "platform/VolumeExtents.h"
#include "platform/internal/win32/ExtentsAnswer.h"
#include "platform/win32/WinHandle.h"
#include "platform/win32/WinText.h"

namespace vk::platform {

namespace internal {

Result<std::vector<VolumeExtent>> AskVolumeExtents(const ExtentsAsk& ask) {
  // Far more extents than any volume has; a larger count is a broken answer.
  constexpr DWORD kMaxExtents = 4096;
  size_t bytes = sizeof(VOLUME_DISK_EXTENTS);
  std::vector<uint64_t> buffer;  // aligned for the records the system writes into it
  for (;;) {
    buffer.assign((bytes + sizeof(uint64_t) - 1) / sizeof(uint64_t), 0);
    DWORD got = 0;
    const DWORD code = ask(buffer.data(), static_cast<DWORD>(bytes), got);
    if (code == ERROR_SUCCESS) break;
    const auto* partial = reinterpret_cast<const VOLUME_DISK_EXTENTS*>(buffer.data());
    if (code != ERROR_MORE_DATA || got < sizeof(DWORD) || partial->NumberOfDiskExtents == 0 ||
        partial->NumberOfDiskExtents > kMaxExtents)
      return win::Win32Error(code, "reading the extents of a volume");
    const size_t needed =
        offsetof(VOLUME_DISK_EXTENTS, Extents) + partial->NumberOfDiskExtents * sizeof(DISK_EXTENT);
    // An answer that asks for more but names no more than there is room for would loop forever.
    if (needed <= bytes) return win::Win32Error(code, "reading the extents of a volume");
    bytes = needed;
  }
  const auto* answer = reinterpret_cast<const VOLUME_DISK_EXTENTS*>(buffer.data());
  const size_t room = (bytes - offsetof(VOLUME_DISK_EXTENTS, Extents)) / sizeof(DISK_EXTENT);
  if (answer->NumberOfDiskExtents > room)
    return MakeError(kErrInvalidFunction, "the extents of a volume do not fit their answer");
  std::vector<VolumeExtent> extents;
  for (DWORD i = 0; i < answer->NumberOfDiskExtents; ++i) {
    const DISK_EXTENT& x = answer->Extents[i];
    extents.push_back({static_cast<uint32_t>(x.DiskNumber),
                       static_cast<uint64_t>(x.StartingOffset.QuadPart),
                       static_cast<uint64_t>(x.ExtentLength.QuadPart)});
  }
  return extents;
}

}  // namespace internal

namespace {

// The device path to open for a volume named as a drive, a volume name, a kernel device name or
// a folder on which a volume is mounted.
std::string DevicePathOf(const std::string& volume) {
  if ((volume.size() == 2 || volume.size() == 3) && volume[1] == ':')
    return "\\\\.\\" + volume.substr(0, 2);
  if (StartsWithNoCase(volume, "\\Device\\")) return "\\\\.\\" + volume.substr(8);
  if (volume.size() > 3 && volume[1] == ':' && IsPathDelim(volume.back())) {
    // A folder on which a volume is mounted: the volume's own name.
    wchar_t name[MAX_PATH] = {};
    if (GetVolumeNameForVolumeMountPointW(win::Widen(volume).c_str(), name, MAX_PATH))
      return DevicePathOf(win::Narrow(name));
  }
  std::string device = volume;
  while (!device.empty() && IsPathDelim(device.back())) device.pop_back();
  return device;
}

}  // namespace

Result<std::vector<VolumeExtent>> QueryVolumeExtents(const std::string& volume) {
  const std::string device = DevicePathOf(volume);
  // The query needs no access rights; read/write sharing leaves every other user undisturbed.
  win::UniqueHandle handle(CreateFileW(win::Widen(device).c_str(), 0,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       0, nullptr));
  if (!handle) return win::LastWin32Error("opening " + device);
  return internal::AskVolumeExtents([&](void* buffer, DWORD bytes, DWORD& got) -> DWORD {
    got = 0;
    if (DeviceIoControl(handle.get(), IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, buffer,
                        bytes, &got, nullptr))
      return ERROR_SUCCESS;
    return GetLastError();
  });
}

}  // namespace vk::platform
