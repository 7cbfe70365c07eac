// The system's volumes: the volume search, their mount paths, lasting letters through the mount
// manager and the volume lock of FSCTL_LOCK_VOLUME.
#include <windows.h>

#include <winioctl.h>

#include <cctype>
#include <cwchar>
#include <utility>

#include "platform/PhysicalDisk.h"
#include "platform/Volumes.h"
#include "platform/win32/WinHandle.h"
#include "platform/win32/WinText.h"

namespace vk::platform {

namespace {

using win::Narrow;
using win::Widen;

// A volume search, closed on every way out.
class VolumeSearch {
 public:
  // The first volume name is already written here, so first needs room for MAX_PATH characters and
  // must be used before Next overwrites it.
  explicit VolumeSearch(wchar_t* first) : h_(FindFirstVolumeW(first, MAX_PATH)) {}
  ~VolumeSearch() {
    if (valid()) FindVolumeClose(h_);
  }
  VolumeSearch(const VolumeSearch&) = delete;
  VolumeSearch& operator=(const VolumeSearch&) = delete;
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  bool Next(wchar_t* name) { return FindNextVolumeW(h_, name, MAX_PATH) != FALSE; }

 private:
  HANDLE h_;
};

// Owns the handle on which the lock was taken. The destructor body unlocks while the handle is
// still open; h_ closes it afterwards, because members are destroyed after the body.
class WinVolumeLock final : public VolumeLock {
 public:
  WinVolumeLock(win::UniqueHandle h, VolumeExtent extent) : h_(std::move(h)), extent_(extent) {}
  ~WinVolumeLock() override {
    DWORD returned = 0;
    DeviceIoControl(h_.get(), FSCTL_UNLOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr);
  }
  const VolumeExtent& Extent() const override { return extent_; }

 private:
  win::UniqueHandle h_;
  VolumeExtent extent_;
};

// True only for a volume made of a single extent with the same disk, start and length. A volume
// spanning two disks fails on the size check, a shorter one at the same start on the length.
bool IsExactly(const std::vector<VolumeExtent>& extents, int disk, uint64_t start,
               uint64_t length) {
  return extents.size() == 1 && static_cast<int>(extents[0].disk) == disk &&
         extents[0].start == start && extents[0].length == length;
}

}  // namespace

Result<std::vector<std::string>> ListVolumes() {
  wchar_t name[MAX_PATH] = {};
  VolumeSearch search(name);
  if (!search.valid()) return win::LastWin32Error("listing the volumes");
  std::vector<std::string> volumes;
  do {
    volumes.push_back(Narrow(name));
  } while (search.Next(name));
  return volumes;
}

// Asks with room for 1024 characters and, if that is too little, once more with the length the
// system reported. A failure gives an empty list, just like a volume mounted nowhere.
std::vector<std::string> VolumeMountPaths(const std::string& volumeName) {
  std::vector<std::string> paths;
  std::wstring buffer(1024, L'\0');
  DWORD length = 0;
  const std::wstring wide = Widen(volumeName);
  if (!GetVolumePathNamesForVolumeNameW(wide.c_str(), buffer.data(),
                                        static_cast<DWORD>(buffer.size()), &length)) {
    if (GetLastError() != ERROR_MORE_DATA || length == 0) return paths;
    buffer.assign(length, L'\0');
    if (!GetVolumePathNamesForVolumeNameW(wide.c_str(), buffer.data(), length, &length))
      return paths;
  }
  // The answer is a run of null-terminated strings closed by an empty one. For "D:\" followed by
  // "E:\data\", p moves on by 4 characters, then by 9, and stops at the closing null.
  for (const wchar_t* p = buffer.c_str(); *p; p += wcslen(p) + 1) paths.push_back(Narrow(p));
  return paths;
}

// Finds the volume that covers exactly this partition and returns the letter it already has, or
// else gives it the first free one. The result has no backslash, as in "E:".
Result<std::string> AssignLastingDriveLetter(int disk, uint64_t start, uint64_t length) {
  auto description = DescribePhysicalDisk(disk);
  if (!description) return description.error();
  if (description->isImage)
    return MakeError(kErrNotSupported,
                     "the partitions of an image disk are not volumes of the system and take no "
                     "drive letter");
  auto volumes = ListVolumes();
  if (!volumes) return volumes.error();
  std::string volume;
  for (const std::string& name : *volumes) {
    auto extents = QueryVolumeExtents(name);
    // A volume whose extents cannot be read is passed over and does not end the search.
    if (extents && IsExactly(*extents, disk, start, length)) {
      volume = name;
      break;
    }
  }
  if (volume.empty())
    return MakeError(kErrFileNotFound, "the system has no volume for this partition");
  // A drive root such as "D:\" has three characters; longer paths are folder mounts and do not
  // count as a letter.
  for (const std::string& path : VolumeMountPaths(volume))
    if (path.size() == 3 && path[1] == ':') return path.substr(0, 2);
  const DWORD drives = GetLogicalDrives();
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    // Bit 0 stands for A. With drives at binary 1100, C and D are taken and E, tested with 1u <<
    // 4, is free.
    if (drives & (1u << (letter - 'A'))) continue;
    const std::string root = std::string(1, letter) + ":\\";
    // The call requires a trailing backslash on both names; volume still has the one from the
    // volume search.
    if (!SetVolumeMountPointW(Widen(root).c_str(), Widen(volume).c_str()))
      return win::LastWin32Error("cannot give the partition a drive letter");
    return root.substr(0, 2);
  }
  return MakeError(kErrGeneric, "no drive letter is free");
}

Result<std::unique_ptr<VolumeLock>> LockDriveVolume(const std::string& letter) {
  if (letter.size() != 1 || !std::isalpha(static_cast<unsigned char>(letter[0])))
    return MakeError(kErrInvalidParameter, "not a drive letter: " + letter);
  if (DiskSandboxActive())
    return MakeError(kErrAccessDenied,
                     "drive letters name the system's disks, which the disk sandbox hides");
  const std::string device = "\\\\.\\" + letter + ":";
  // A volume in several pieces is refused before anything is locked, since the lock reports a
  // single extent.
  auto extents = QueryVolumeExtents(letter + ":");
  if (!extents || extents->size() != 1)
    return MakeError(kErrInvalidParameter, "drive " + letter + ": is not one partition of one disk");
  win::UniqueHandle h(CreateFileW(Widen(device).c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                  nullptr));
  if (!h) return win::LastWin32Error("cannot open drive " + letter + ":");
  DWORD returned = 0;
  // Locked and dismounted, the system lets go of the file system while the tool rewrites it.
  if (!DeviceIoControl(h.get(), FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr) ||
      !DeviceIoControl(h.get(), FSCTL_DISMOUNT_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr))
    return win::LastWin32Error("cannot lock drive " + letter + ":");
  // The lock lasts only while this handle is open, so the handle moves into the returned object.
  return std::unique_ptr<VolumeLock>(new WinVolumeLock(std::move(h), extents->front()));
}

}  // namespace vk::platform
