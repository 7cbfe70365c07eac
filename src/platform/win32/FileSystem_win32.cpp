// Files and folders through the wide Win32 calls, so that every Unicode name works whatever the
// ANSI code page is.
#include <windows.h>

#include <algorithm>

#include "platform/FileSystem.h"
#include "platform/win32/WinHandle.h"
#include "platform/win32/WinText.h"

namespace vk::platform {
namespace {

using win::LastWin32Error;
using win::UniqueHandle;
using win::Widen;

// Gives INVALID_FILE_ATTRIBUTES on failure and leaves the reason in the last error.
DWORD AttributesOf(const std::string& path) {
  return GetFileAttributesW(Widen(path).c_str());
}

std::string Quoted(const std::string& path) {
  return "\"" + path + "\"";
}

// Removes trailing delimiters except the one of a drive root ("C:\") or a lone root.
std::string WithoutTrailingDelims(std::string path) {
  // "C:\dir\\" becomes "C:\dir"; "C:\" stays, since "C:" alone would mean the current folder of
  // that drive; a lone "\" stays by its length.
  while (path.size() > 1 && IsPathDelim(path.back()) && !(path.size() == 3 && path[1] == ':')) {
    path.pop_back();
  }
  return path;
}

// Reads or writes a whole buffer in pieces small enough for one DWORD count.
constexpr DWORD kIoChunk = 16u << 20;

}  // namespace

char PathDelim() {
  return '\\';
}
bool IsPathDelim(char c) {
  return c == '\\' || c == '/';
}

// False for a folder, and also when the attributes cannot be read for whatever reason, so false
// does not prove that the name is free.
bool FileExists(const std::string& path) {
  DWORD a = AttributesOf(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirExists(const std::string& path) {
  DWORD a = AttributesOf(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool PathExists(const std::string& path) {
  return AttributesOf(path) != INVALID_FILE_ATTRIBUTES;
}

Status CreateDirs(const std::string& path) {
  std::string dir = WithoutTrailingDelims(path);
  if (dir.empty()) return Error{kErrInvalidParameter, "cannot create a folder without a name"};
  if (DirExists(dir)) return Status::Ok();
  size_t cut = dir.find_last_of("\\/");
  // A cut at 0 means a folder directly under the root, which has no parent to make.
  if (cut != std::string::npos && cut > 0) {
    std::string parent = dir.substr(0, cut);
    // A drive ("C:") or the "\\server" part of a UNC name is not something to create.
    bool isDrive = parent.size() == 2 && parent[1] == ':';
    // True for "\\server", which has no further delimiter; "\\server\share" has one and is treated
    // as a folder.
    bool isUncHead = parent.size() >= 2 && IsPathDelim(parent[0]) && IsPathDelim(parent[1]) &&
                     parent.find_first_of("\\/", 2) == std::string::npos;
    if (!isDrive && !isUncHead && !DirExists(parent)) {
      Status s = CreateDirs(parent);
      if (!s) return s;
    }
  }
  if (!CreateDirectoryW(Widen(dir).c_str(), nullptr)) {
    // Another thread or process may have made it in the meantime.
    if (GetLastError() == ERROR_ALREADY_EXISTS && DirExists(dir)) return Status::Ok();
    return LastWin32Error("cannot create the folder " + Quoted(dir));
  }
  return Status::Ok();
}

// Unlike CreateDirs, this fails when the folder exists or its parent does not, so success means
// that this call made it.
Status CreateNewDir(const std::string& path) {
  if (!CreateDirectoryW(Widen(path).c_str(), nullptr)) {
    return LastWin32Error("cannot create the folder " + Quoted(path));
  }
  return Status::Ok();
}

// Windows refuses to delete a read-only file; ClearAttributes lifts that beforehand.
Status RemoveFile(const std::string& path) {
  if (!DeleteFileW(Widen(path).c_str())) return LastWin32Error("cannot delete " + Quoted(path));
  return Status::Ok();
}

Status RemoveEmptyDir(const std::string& path) {
  if (!RemoveDirectoryW(Widen(path).c_str())) {
    return LastWin32Error("cannot remove the folder " + Quoted(path));
  }
  return Status::Ok();
}

Status RenamePath(const std::string& from, const std::string& to) {
  // Without the replace flag an existing target is an error. The copy flag lets a file move to
  // another volume; a folder cannot move that way.
  if (!MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), MOVEFILE_COPY_ALLOWED)) {
    return LastWin32Error("cannot rename " + Quoted(from) + " to " + Quoted(to));
  }
  return Status::Ok();
}

// Replaces an existing target file. Copying is not allowed here, so both names must lie on one
// volume, and write-through holds the return until the move has reached the disk.
Status RenameReplacing(const std::string& from, const std::string& to) {
  if (!MoveFileExW(Widen(from).c_str(), Widen(to).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return LastWin32Error("cannot rename " + Quoted(from) + " to " + Quoted(to));
  }
  return Status::Ok();
}

Status CopyOneFile(const std::string& from, const std::string& to, bool overwrite) {
  // The Win32 parameter means "fail if it exists", hence the reversed values.
  if (!CopyFileW(Widen(from).c_str(), Widen(to).c_str(), overwrite ? FALSE : TRUE)) {
    return LastWin32Error("cannot copy " + Quoted(from) + " to " + Quoted(to));
  }
  return Status::Ok();
}

Status LinkOrCopyFile(const std::string& from, const std::string& to) {
  const std::wstring target = Widen(to);
  // CreateHardLinkW does not replace a file, so an old target goes first; a target that is not
  // there is no error.
  if (!DeleteFileW(target.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
    return LastWin32Error("cannot replace " + Quoted(to));
  // Both names then share one content: a later write in place through either name shows under the
  // other.
  if (CreateHardLinkW(target.c_str(), Widen(from).c_str(), nullptr)) return Status::Ok();
  // Another volume, a file system without links (FAT, exFAT), too many links: the bytes are
  // copied instead.
  return CopyOneFile(from, to, true);
}

// Reads the directory information without opening the file, so one that another program holds
// exclusively can still be sized.
Result<uint64_t> FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data)) {
    return LastWin32Error("cannot read the size of " + Quoted(path));
  }
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    return Error{kErrAccessDenied, Quoted(path) + " is a folder, not a file"};
  }
  // The high half is widened before the shift: high 1 and low 5 give 4294967301.
  return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

Result<std::chrono::system_clock::time_point> FileWriteTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data)) {
    return LastWin32Error("cannot read the time of " + Quoted(path));
  }
  // FILETIME counts 100 ns steps since 1601-01-01 UTC; the system clock counts from 1970.
  const int64_t ticks =
      static_cast<int64_t>((static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                           data.ftLastWriteTime.dwLowDateTime);
  constexpr int64_t kEpochDifference = 116444736000000000LL;
  // Moves to the 1970 epoch first, then turns 100 ns steps into nanoseconds.
  const std::chrono::nanoseconds sinceEpoch((ticks - kEpochDifference) * 100);
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(sinceEpoch));
}

Status SetFileWriteTime(const std::string& path, std::chrono::system_clock::time_point time) {
  // A folder opens only with the backup-semantics flag; the write-attributes right is all the
  // call needs, so a file another program reads stays usable.
  UniqueHandle file(CreateFileW(Widen(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return LastWin32Error("cannot open " + Quoted(path) + " to set its time");
  constexpr int64_t kEpochDifference = 116444736000000000LL;
  // The reverse of FileWriteTime; anything finer than 100 ns is dropped.
  const int64_t ticks =
      std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count() / 100 +
      kEpochDifference;
  FILETIME stamp{};
  stamp.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks));
  stamp.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
  // Sets the last access and last write times; the null leaves the creation time as it is.
  if (!SetFileTime(file.get(), nullptr, &stamp, &stamp)) {
    return LastWin32Error("cannot set the time of " + Quoted(path));
  }
  return Status::Ok();
}

// Shares reading, writing and deleting, so files that other programs have open for writing, such
// as logs, can be read. The content may therefore change during the read.
Result<std::string> ReadFileBytes(const std::string& path) {
  UniqueHandle file(CreateFileW(Widen(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return LastWin32Error("cannot open " + Quoted(path));
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return LastWin32Error("cannot size " + Quoted(path));
  // Matters in a 32-bit build, where a file can be larger than any string.
  if (static_cast<uint64_t>(size.QuadPart) > std::string().max_size()) {
    return Error{kErrInvalidParameter, Quoted(path) + " is too large to read into memory"};
  }
  std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    // A file of 40 MiB is read in pieces of 16, 16 and 8 MiB.
    DWORD want = static_cast<DWORD>(std::min<size_t>(kIoChunk, bytes.size() - done));
    DWORD got = 0;
    if (!ReadFile(file.get(), bytes.data() + done, want, &got, nullptr)) {
      return LastWin32Error("cannot read " + Quoted(path));
    }
    if (got == 0) break;  // the file shrank while we read it
    done += got;
  }
  // Cuts off the zeros that were never filled if the file shrank; bytes appended after the size
  // was taken are not read.
  bytes.resize(done);
  return bytes;
}

Status WriteFileBytes(const std::string& path, const std::string& bytes) {
  // Nobody else may open the file while it is written. An existing file is emptied at once, and
  // one marked hidden or system is refused, because the attributes asked for here do not match.
  UniqueHandle file(CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return LastWin32Error("cannot create " + Quoted(path));
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD want = static_cast<DWORD>(std::min<size_t>(kIoChunk, bytes.size() - done));
    DWORD wrote = 0;
    if (!WriteFile(file.get(), bytes.data() + done, want, &wrote, nullptr)) {
      return LastWin32Error("cannot write " + Quoted(path));
    }
    done += wrote;
  }
  return Status::Ok();
}

Status ClearAttributes(const std::string& path) {
  if (!SetFileAttributesW(Widen(path).c_str(), FILE_ATTRIBUTE_NORMAL)) {
    return LastWin32Error("cannot clear the attributes of " + Quoted(path));
  }
  return Status::Ok();
}

Status SetSystemHiddenReadOnly(const std::string& path) {
  DWORD a = AttributesOf(path);
  if (a == INVALID_FILE_ATTRIBUTES)
    return LastWin32Error("cannot read the attributes of " + Quoted(path));
  // FILE_ATTRIBUTE_NORMAL is valid only on its own and must go before others are added; the
  // remaining bits, such as archive, are kept.
  a = (a & ~static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL)) | FILE_ATTRIBUTE_SYSTEM |
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY;
  if (!SetFileAttributesW(Widen(path).c_str(), a)) {
    return LastWin32Error("cannot set the attributes of " + Quoted(path));
  }
  return Status::Ok();
}

Status SetWindowsAttributes(const std::string& path, uint32_t attributes) {
  // Only these four bits are taken from the caller; the rest, such as the directory bit, are
  // dropped.
  DWORD a = attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                          FILE_ATTRIBUTE_ARCHIVE);
  // Sets exactly the given bits, so those not named are cleared. With none left, as for 0x10,
  // FILE_ATTRIBUTE_NORMAL stands for "no attributes".
  if (!SetFileAttributesW(Widen(path).c_str(), a ? a : FILE_ATTRIBUTE_NORMAL)) {
    return LastWin32Error("cannot set the attributes of " + Quoted(path));
  }
  return Status::Ok();
}

Result<std::vector<DirEntry>> ListDir(const std::string& folder) {
  std::string pattern = folder;
  // "C:\data" becomes "C:\data\*"; a folder already ending in a delimiter gets only the star.
  if (pattern.empty() || !IsPathDelim(pattern.back())) pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAW data{};
  win::UniqueFindHandle find(FindFirstFileW(Widen(pattern).c_str(), &data));
  std::vector<DirEntry> entries;
  if (!find.valid()) {
    // An empty drive root has no "." entry, so "nothing found" in an existing folder is empty.
    if (GetLastError() == ERROR_FILE_NOT_FOUND && DirExists(folder)) return entries;
    return LastWin32Error("cannot list the folder " + Quoted(folder));
  }
  // FindFirstFileW has already filled in the first entry, so the body runs before the next one is
  // fetched.
  do {
    std::wstring_view name(data.cFileName);
    if (name == L"." || name == L"..") continue;
    DirEntry entry;
    entry.name = win::Narrow(name);
    entry.isDir = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.size =
        entry.isDir ? 0 : (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    entries.push_back(std::move(entry));
  } while (FindNextFileW(find.get(), &data));
  // The loop ends both at the end of the folder and on a failure; only this code means the list is
  // complete. No call that may change the last error belongs between the loop and this test.
  if (GetLastError() != ERROR_NO_MORE_FILES) {
    return LastWin32Error("cannot list the folder " + Quoted(folder));
  }
  return entries;
}

std::string CurrentDirectory() {
  // The first call counts the NUL, the second does not, so the view below ends before it.
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return {};
  std::wstring buffer(n, L'\0');
  n = GetCurrentDirectoryW(n, buffer.data());
  return win::Narrow(std::wstring_view(buffer.data(), n));
}

// Follows links to the real object, which must exist; an empty string is the answer on failure.
std::string ResolvedPath(const std::string& path) {
  // Folders open only with backup semantics; no access is asked for, so a file in use by another
  // program still resolves.
  UniqueHandle object(CreateFileW(Widen(path).c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!object.valid()) return {};
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(object.get(), buffer.data(),
                                              static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
    if (n == 0) return {};
    // On success the length excludes the NUL and is less than the buffer. Otherwise it is the size
    // needed, NUL included, and the loop tries again with that much.
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(n);
  }
  // The answer carries the long-path prefix: "\\?\C:\x" or "\\?\UNC\server\share".
  if (buffer.rfind(L"\\\\?\\UNC\\", 0) == 0) return "\\\\" + win::Narrow(buffer.substr(8));
  // Must follow the UNC test, since that prefix starts the same way: cutting only 4 characters
  // there would leave "UNC\server\share".
  if (buffer.rfind(L"\\\\?\\", 0) == 0) return win::Narrow(buffer.substr(4));
  return win::Narrow(buffer);
}

}  // namespace vk::platform
