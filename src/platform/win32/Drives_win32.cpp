// Drive letters: discovery, readiness and space, and raw partition letters for the disk tools.
// The other Windows headers need windows.h before them.
// clang-format off
#include <windows.h>
#include <shlobj.h>
// clang-format on

#include <cctype>

#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/win32/WinText.h"

namespace vk::platform {
namespace {

using win::Widen;

// Suppresses the "insert a disk" dialog for this thread while a drive is asked about; an empty
// card reader or optical drive must answer "not ready", not stop the program with a prompt.
class NoCriticalErrorDialogs {
 public:
  NoCriticalErrorDialogs() {
    // The previous mode is kept so that nested use, or a mode set by the caller, is restored
    // afterwards.
    active_ = SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous_) != 0;
  }
  ~NoCriticalErrorDialogs() {
    // Restores only what was really changed; after a failed call previous_ holds nothing
    // meaningful.
    if (active_) SetThreadErrorMode(previous_, nullptr);
  }
  // A copy would restore the mode twice.
  NoCriticalErrorDialogs(const NoCriticalErrorDialogs&) = delete;
  NoCriticalErrorDialogs& operator=(const NoCriticalErrorDialogs&) = delete;

 private:
  DWORD previous_ = 0;
  bool active_ = false;
};

// Only A to Z count, whatever the C locale says about letters.
bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// "C", "C:", "C:\" and "C:\some\path" all name the root "C:\".
std::string LetterRoot(const std::string& rootOrPath) {
  if (rootOrPath.empty() || !IsLetter(rootOrPath[0])) return {};
  // Rejects names such as "Data", whose first letter is no drive; a lone "C" passes because it has
  // no second character.
  if (rootOrPath.size() > 1 && rootOrPath[1] != ':') return {};
  return std::string(1,
                     static_cast<char>(std::toupper(static_cast<unsigned char>(rootOrPath[0])))) +
         ":\\";
}

// Takes any root Windows accepts, UNC shares included. The three figures are the bytes free to
// this user, which a quota may lower, the total, and all free bytes.
Result<SpaceInfo> SpaceOf(const std::string& root) {
  ULARGE_INTEGER freeForCaller{}, total{}, totalFree{};
  NoCriticalErrorDialogs quiet;
  if (!GetDiskFreeSpaceExW(Widen(root).c_str(), &freeForCaller, &total, &totalFree)) {
    return win::LastWin32Error("cannot query the space of " + root);
  }
  return SpaceInfo{freeForCaller.QuadPart, total.QuadPart, totalFree.QuadPart};
}

}  // namespace

std::vector<std::string> ListDriveRoots() {
  std::vector<std::string> roots;
  // The first call only asks for the needed length. If a drive appears before the second call and
  // the buffer no longer suffices, the list comes back empty.
  DWORD n = GetLogicalDriveStringsW(0, nullptr);
  if (n == 0) return roots;
  std::wstring buffer(n + 1, L'\0');
  n = GetLogicalDriveStringsW(static_cast<DWORD>(buffer.size()), buffer.data());
  if (n == 0 || n >= buffer.size()) return roots;
  // The buffer holds "C:\", NUL, "D:\", NUL and a final NUL. Each step skips one string with its
  // NUL, and the empty string at the end stops the loop.
  for (const wchar_t* p = buffer.c_str(); *p; p += wcslen(p) + 1) roots.push_back(win::Narrow(p));
  return roots;
}

DriveType GetDriveKind(const std::string& root) {
  std::string r = LetterRoot(root);
  // A UNC root has no letter and is passed to Windows as given.
  if (r.empty()) r = root;
  // The Win32 number is cast directly, so the values of DriveType must stay equal to the DRIVE_
  // constants.
  return static_cast<DriveType>(GetDriveTypeW(Widen(r).c_str()));
}

namespace {

// A relative path lies on the drive of the current folder.
std::string FullPath(const std::string& path) {
  std::wstring wide = Widen(path);
  // Asked with no buffer, the call returns the length including the NUL; with one that suffices,
  // the length without it. "docs" in C:\work gives 13, then 12.
  DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return {};
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  // The current folder may change between the calls and need more room; that counts as failure.
  if (n == 0 || n >= full.size()) return {};
  return win::Narrow(std::wstring_view(full.data(), n));
}

// Gives an empty string for a path that names neither a drive nor a share, which tells DriveRootOf
// to complete the path first.
std::string RootOfAbsolute(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':') return LetterRoot(path);
  // A UNC name: "\\server\share\" is its root.
  if (path.size() > 2 && IsPathDelim(path[0]) && IsPathDelim(path[1])) {
    size_t server = path.find_first_of("\\/", 2);
    if (server == std::string::npos) return {};
    size_t share = path.find_first_of("\\/", server + 1);
    // "//server/share/dir" has its delimiters at 8 and 14, so the first 14 characters are kept and
    // the result is "\\server\share\". Without a delimiter after the share, the whole path is the
    // root.
    std::string r = path.substr(0, share == std::string::npos ? path.size() : share);
    for (char& c : r) {
      if (c == '/') c = '\\';
    }
    return r + "\\";
  }
  return {};
}

}  // namespace

// The path need not exist, since it is worked out from the text and, for a relative path, the
// current folder.
std::string DriveRootOf(const std::string& path) {
  if (path.empty()) return {};
  std::string root = RootOfAbsolute(path);
  if (!root.empty()) return root;
  std::string full = FullPath(path);
  return full.empty() ? std::string() : RootOfAbsolute(full);
}

// Serves as the readiness test: an empty card reader has a letter but reports no size.
bool DriveReportsSize(const std::string& root) {
  std::string r = LetterRoot(root);
  if (r.empty()) return false;
  return SpaceOf(r).ok();
}

Result<SpaceInfo> QuerySpace(const std::string& root) {
  return SpaceOf(root);
}

bool HasDriveLetters() {
  return true;
}

Status DefineDriveLetter(const std::string& letter, const std::string& target) {
  const std::string root = LetterRoot(letter);
  if (root.empty() || target.empty())
    return Error{kErrInvalidParameter, "invalid drive letter \"" + letter + "\" or device \"" +
                                           target + "\""};
  // The target is an NT device path and must be taken as it stands, hence the raw flag. The device
  // name is "X:" without the backslash, which DefineDosDeviceW does not accept.
  if (!DefineDosDeviceW(DDD_RAW_TARGET_PATH | DDD_NO_BROADCAST_SYSTEM,
                        Widen(root.substr(0, 2)).c_str(), Widen(target).c_str()))
    return win::LastWin32Error("cannot define " + root.substr(0, 2) + " for " + target);
  return Status::Ok();
}

Status RemoveDriveLetter(const std::string& letter, const std::string& target) {
  const std::string root = LetterRoot(letter);
  if (root.empty())
    return Error{kErrInvalidParameter, "invalid drive letter \"" + letter + "\""};
  // The exact match makes sure that only a definition with this very target is removed, not
  // another one on the same letter.
  if (!DefineDosDeviceW(DDD_REMOVE_DEFINITION | DDD_RAW_TARGET_PATH | DDD_EXACT_MATCH_ON_REMOVE |
                            DDD_NO_BROADCAST_SYSTEM,
                        Widen(root.substr(0, 2)).c_str(), Widen(target).c_str())) {
    // The letter may have been given to the volume by the mount manager instead.
    const DWORD defineError = GetLastError();
    // This call wants the root with its backslash. It overwrites the last error, so the first one
    // was saved and is the one reported.
    if (!DeleteVolumeMountPointW(Widen(root).c_str()))
      return win::Win32Error(defineError, "cannot remove the drive letter " + root.substr(0, 2));
  }
  const std::wstring wideRoot = Widen(root);
  // Tells Explorer that the drive is gone, whichever of the two ways removed it.
  SHChangeNotify(SHCNE_DRIVEREMOVED, SHCNF_PATHW, wideRoot.c_str(), nullptr);
  return Status::Ok();
}

Status DefinePartitionLetter(int disk, int partition, const std::string& letter, bool map) {
  std::string root = LetterRoot(letter);
  // Partitions count from 1, because Partition0 is the NT name for the whole disk.
  if (root.empty() || disk < 0 || partition < 1) {
    return Error{kErrInvalidParameter, "invalid drive letter \"" + letter + "\" or partition " +
                                           std::to_string(disk) + "," + std::to_string(partition)};
  }
  const std::string target = "\\Device\\Harddisk" + std::to_string(disk) + "\\Partition" +
                             std::to_string(partition);
  // Mapping and unmapping build the same target, as the exact match in RemoveDriveLetter needs.
  // Disk 1, partition 2 is "\Device\Harddisk1\Partition2".
  return map ? DefineDriveLetter(letter, target) : RemoveDriveLetter(letter, target);
}

}  // namespace vk::platform
