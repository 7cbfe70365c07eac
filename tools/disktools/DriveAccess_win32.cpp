/*
 * Ties drive letters to partitions through the disk extents that Windows reports for a volume.
 * Locking goes from the letter to its single extent and returns an object that owns the locked
 * volume handle. Assigning goes the other way: it walks the system's volumes until one has exactly
 * the partition's disk, start and length, then returns that volume's letter or gives it one.
 * Sandboxed and image disks are turned away before any volume is asked.
 */
#include <windows.h>
#include <winioctl.h>

#include <cctype>
#include <cwchar>
#include <utility>
#include <vector>

#include "DriveAccess.h"
#include "platform/win32/WinHandle.h"
#include "platform/win32/WinText.h"

namespace vk::disktools {

namespace {

using platform::win::Narrow;
using platform::win::Widen;

struct TExtent {
  DWORD Disk = 0;
  uint64_t Start = 0;
  uint64_t Length = 0;
};

// The disk regions of a volume opened by its device path ("\\.\E:" or a volume GUID path
// without the trailing backslash). Empty when the volume cannot be asked.
std::vector<TExtent> ExtentsOf(const std::wstring& devicePath) {
  // The extent query needs no read or write right, so the volume is opened with access 0.
  platform::win::UniqueHandle h(CreateFileW(devicePath.c_str(), 0,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_EXISTING, 0, nullptr));
  if (!h) return {};
  // VOLUME_DISK_EXTENTS already contains one DISK_EXTENT, so 15 more make room for 16. A volume
  // with more extents makes the call fail and yields an empty list, which both callers take as no
  // match.
  std::vector<uint8_t> buffer(sizeof(VOLUME_DISK_EXTENTS) + 15 * sizeof(DISK_EXTENT));
  DWORD returned = 0;
  const BOOL ok = DeviceIoControl(h.get(), IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0,
                                  buffer.data(), static_cast<DWORD>(buffer.size()), &returned, nullptr);
  if (!ok) return {};
  const auto* extents = reinterpret_cast<const VOLUME_DISK_EXTENTS*>(buffer.data());
  std::vector<TExtent> result;
  for (DWORD i = 0; i < extents->NumberOfDiskExtents && i < 16; ++i) {
    const DISK_EXTENT& e = extents->Extents[i];
    result.push_back({e.DiskNumber, static_cast<uint64_t>(e.StartingOffset.QuadPart),
                      static_cast<uint64_t>(e.ExtentLength.QuadPart)});
  }
  return result;
}

// The match is exact: a volume spread over several extents, or one whose length differs from the
// partition's, does not count.
bool IsPartition(const std::vector<TExtent>& extents, const platform::DiskDescription& disk,
                 uint64_t start, uint64_t length) {
  return extents.size() == 1 && static_cast<int>(extents[0].Disk) == disk.number &&
         extents[0].Start == start && extents[0].Length == length;
}

class TWinDriveLock final : public TDriveLock {
 public:
  explicit TWinDriveLock(platform::win::UniqueHandle h) : h_(std::move(h)) {}
  ~TWinDriveLock() override {
    DWORD returned = 0;
    // The body runs before h_ is destroyed, so the handle that took the lock is still open for the
    // unlock.
    DeviceIoControl(h_.get(), FSCTL_UNLOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr);
  }

 private:
  platform::win::UniqueHandle h_;
};

}  // namespace

Result<std::unique_ptr<TDriveLock>> LockDriveLetter(const std::string& letter, TDriveTarget& target) {
  // Takes the bare letter only: "E" passes, while "E:" and an empty string are refused.
  if (letter.size() != 1 || !std::isalpha(static_cast<unsigned char>(letter[0])))
    return MakeError(kErrInvalidParameter, "not a drive letter: " + letter);
  if (platform::DiskSandboxActive())
    return MakeError(kErrAccessDenied,
                     "drive letters name the system's disks, which the disk sandbox hides");
  const std::wstring device = L"\\\\.\\" + Widen(letter) + L":";
  const std::vector<TExtent> extents = ExtentsOf(device);
  // Covers a volume that could not be asked (no extents) as well as one spread over several
  // regions.
  if (extents.size() != 1)
    return MakeError(kErrInvalidParameter, "drive " + letter + ": is not one partition of one disk");
  // Sharing is allowed in the open because exclusive use comes from the lock request below. Any
  // return before the handle is handed over closes it, which also drops the lock.
  platform::win::UniqueHandle h(CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_EXISTING, 0, nullptr));
  if (!h) return platform::win::LastWin32Error("cannot open drive " + letter + ":");
  DWORD returned = 0;
  // Locked and dismounted, the system lets go of the file system while the tool rewrites it.
  if (!DeviceIoControl(h.get(), FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr) ||
      !DeviceIoControl(h.get(), FSCTL_DISMOUNT_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr))
    return platform::win::LastWin32Error("cannot lock drive " + letter + ":");
  // Filled in only after lock and dismount succeeded, so a failure leaves the caller's target
  // untouched.
  target = {static_cast<int>(extents[0].Disk), extents[0].Start, extents[0].Length};
  return std::unique_ptr<TDriveLock>(new TWinDriveLock(std::move(h)));
}

Result<std::string> AssignDriveLetter(const platform::DiskDescription& disk, uint64_t start,
                                      uint64_t length) {
  if (disk.isImage)
    return MakeError(kErrNotSupported,
                     "the partitions of an image disk are not volumes of the system and take no "
                     "drive letter");
  wchar_t name[MAX_PATH];
  HANDLE find = FindFirstVolumeW(name, MAX_PATH);
  if (find == INVALID_HANDLE_VALUE) return platform::win::LastWin32Error("cannot list the volumes");
  // Closes the volume search on every return below, including the early ones.
  struct FindGuard {
    HANDLE h;
    ~FindGuard() { FindVolumeClose(h); }
  } guard{find};
  std::wstring volume;
  do {
    std::wstring device = name;
    // The volume name ends in a backslash, and with it CreateFileW would open the root folder
    // instead of the volume. The full name is kept in `volume`, because the mount point calls
    // below require the backslash.
    if (!device.empty() && device.back() == L'\\') device.pop_back();
    if (IsPartition(ExtentsOf(device), disk, start, length)) {
      volume = name;
      break;
    }
  } while (FindNextVolumeW(find, name, MAX_PATH));
  if (volume.empty())
    return MakeError(kErrFileNotFound, "the system has no volume for this partition");
  wchar_t paths[1024] = {};
  DWORD length2 = 0;
  if (GetVolumePathNamesForVolumeNameW(volume.c_str(), paths, 1024, &length2)) {
    // The buffer holds strings one after another, closed by an empty one. Only a three-character
    // root such as "E:\" is a drive letter; a folder mount such as "C:\data\" is passed over.
    for (const wchar_t* p = paths; *p; p += wcslen(p) + 1)
      if (wcslen(p) == 3 && p[1] == L':') return Narrow(std::wstring(p, 1)) + ":";
  }
  const DWORD drives = GetLogicalDrives();
  for (wchar_t letter = L'C'; letter <= L'Z'; ++letter) {
    // Bit 0 stands for A, so C is bit 2. With A, C and D in use the mask is 1101 in binary, and
    // the first clear bit from C on is bit 4, which gives E.
    if (drives & (1u << (letter - L'A'))) continue;
    const std::wstring root = std::wstring(1, letter) + L":\\";
    // A failure ends the search with the system's error; the next free letter is not tried.
    if (!SetVolumeMountPointW(root.c_str(), volume.c_str()))
      return platform::win::LastWin32Error("cannot give the partition a drive letter");
    return Narrow(std::wstring(1, letter)) + ":";
  }
  return MakeError(kErrGeneric, "no drive letter is free");
}

}  // namespace vk::disktools
