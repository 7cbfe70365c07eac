/*
 * Asks the system for the disk extents of an open volume, enlarging the buffer to the reported
 * count until the answer fits, and returns them as a copy.
 */
#include "disk/win32/VolumeExtents.h"

#include <cstddef>
#include <cstdint>

#include "platform/win32/WinText.h"

namespace vk::internal {

Result<std::vector<DISK_EXTENT>> VolumeExtents(HANDLE volume) {
  // One extent and the header first, as most volumes have one extent; aligned for the records.
  size_t bytes = sizeof(VOLUME_DISK_EXTENTS);
  std::vector<uint64_t> buffer;
  for (;;) {
    buffer.assign((bytes + sizeof(uint64_t) - 1) / sizeof(uint64_t), 0);
    DWORD got = 0;
    if (DeviceIoControl(volume, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, buffer.data(),
                        static_cast<DWORD>(bytes), &got, nullptr))
      break;
    const DWORD code = GetLastError();
    const auto* partial = reinterpret_cast<const VOLUME_DISK_EXTENTS*>(buffer.data());
    // A retry needs a count that was really written and is plausible; zero or more than 4096 ends
    // the loop and bounds the allocation.
    if (code != ERROR_MORE_DATA || got < sizeof(DWORD) || partial->NumberOfDiskExtents == 0 ||
        partial->NumberOfDiskExtents > 4096)
      return platform::win::Win32Error(code, "reading the extents of a volume");
    // For 3 extents this is 8 + 3 * 24 = 80 bytes. The loop asks again if the count has grown
    // meanwhile.
    bytes = offsetof(VOLUME_DISK_EXTENTS, Extents) + partial->NumberOfDiskExtents * sizeof(DISK_EXTENT);
  }
  const auto* answer = reinterpret_cast<const VOLUME_DISK_EXTENTS*>(buffer.data());
  return std::vector<DISK_EXTENT>(answer->Extents, answer->Extents + answer->NumberOfDiskExtents);
}

}  // namespace vk::internal
