// Files and folders. Paths are UTF-8; the folder separator is the system's (see PathDelim).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Result.h"

namespace vk::platform {

char PathDelim();  // '\\' on Windows, '/' on Linux
// True when `c` separates folders on this system (Windows accepts both slashes).
bool IsPathDelim(char c);

bool FileExists(const std::string& path);       // an existing file (not a folder)
bool DirExists(const std::string& path);        // an existing folder
bool PathExists(const std::string& path);
// The path as the system finds the object: absolute, with links, "." and ".." resolved. "" when
// nothing exists at the path.
std::string ResolvedPath(const std::string& path);
Status CreateDirs(const std::string& path);     // with all parents; an existing folder is fine
Status CreateNewDir(const std::string& path);   // one folder; fails when the path exists
Status RemoveFile(const std::string& path);
Status RemoveEmptyDir(const std::string& path);
Status RenamePath(const std::string& from, const std::string& to);
// Renames the file `from` to `to`, replacing a file `to` in one step (a reader sees the old file
// or the new one, never neither); both must lie on one volume.
Status RenameReplacing(const std::string& from, const std::string& to);
// Copies the file's bytes and keeps its modification time (on both systems).
Status CopyOneFile(const std::string& from, const std::string& to, bool overwrite);
// Gives the file `from` the second name `to` (a hard link) where both lie on one volume that
// keeps such links, else copies it as CopyOneFile does; an existing `to` is replaced. The link
// costs no write of the file's bytes, so it suits a large file that a work folder only needs to
// read. The caller must treat `to` as read-only: through a link every change reaches `from`.
// Fails when `to` cannot be replaced or neither the link nor the copy can be made.
Status LinkOrCopyFile(const std::string& from, const std::string& to);

Result<uint64_t> FileSize(const std::string& path);
Result<std::chrono::system_clock::time_point> FileWriteTime(const std::string& path);
// Sets the last-write time of a file or folder (to the system's resolution: 100 ns on Windows,
// 1 ns on Linux); the access time becomes the same. Fails, naming the path, when the object
// cannot be opened or the system refuses the time.
Status SetFileWriteTime(const std::string& path, std::chrono::system_clock::time_point time);

Result<std::string> ReadFileBytes(const std::string& path);
Status WriteFileBytes(const std::string& path, const std::string& bytes);

// Attribute handling for files the program places in boot areas.
Status ClearAttributes(const std::string& path);           // writable, not hidden, not system
Status SetSystemHiddenReadOnly(const std::string& path);   // Linux: read-only only
// Sets exactly the Windows attribute bits of a file or folder on a volume that keeps them
// (read-only 0x01, hidden 0x02, system 0x04, archive 0x20). Windows: the system's call. Linux:
// a FAT volume of the kernel (its attribute call) or an NTFS volume of ntfs-3g (its attribute
// value); any other file system fails, naming the path, since it has nowhere to keep them.
Status SetWindowsAttributes(const std::string& path, uint32_t attributes);

struct DirEntry {
  std::string name;
  bool isDir = false;
  uint64_t size = 0;
};
// The entries of one folder without "." and "..", in the order the system reports them.
Result<std::vector<DirEntry>> ListDir(const std::string& folder);

// Recursive copy of a file or folder into `target` (the shell's copy on Windows), and recursive
// delete; both without prompts.
Status CopyTreeTo(const std::string& source, const std::string& target);
Status DeleteTreeAt(const std::string& path);

std::string TempDirectory();   // ends with the delimiter
// A new, empty, uniquely named file in `folder`.
Result<std::string> CreateUniqueFile(const std::string& folder, const std::string& prefix);
std::string CurrentDirectory();

// Windows folders; on Linux both are empty (there is none).
std::string WindowsDirectory();
std::string SystemDirectory();

// Shell special folders by their CSIDL numbers; empty when the system has no such folder.
enum SpecialFolderId : int {
  kCsidlDesktop = 0x0000,
  kCsidlPrograms = 0x0002,
  kCsidlPersonal = 0x0005,
  kCsidlStartMenu = 0x000b,
  kCsidlDesktopDirectory = 0x0010,
  kCsidlAppData = 0x001a,
  kCsidlLocalAppData = 0x001c,
  kCsidlCommonPrograms = 0x0017,
  kCsidlCommonDesktopDirectory = 0x0019,
  kCsidlCommonAppData = 0x0023,
  kCsidlWindows = 0x0024,
  kCsidlSystem = 0x0025,
  kCsidlProgramFiles = 0x0026,
  kCsidlProfile = 0x0028,
};
std::string SpecialFolderPath(int csidl);

// Owns a temporary folder and deletes it with its contents when it goes out of scope.
class TempFolder {
 public:
  // A new folder named prefix-<random> in the existing folder `parent`, or in the system's
  // temporary folder when `parent` is empty.
  static Result<TempFolder> Create(const std::string& prefix, const std::string& parent = {});
  TempFolder(TempFolder&& other) noexcept;
  TempFolder& operator=(TempFolder&& other) noexcept;
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();

  const std::string& path() const { return path_; }  // ends with the delimiter
  // Joins a relative name onto the folder.
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  explicit TempFolder(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

}  // namespace vk::platform
