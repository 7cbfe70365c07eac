// Files, folders, shortcuts and path texts.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Result.h"

namespace vk {

// Path pieces with the system's delimiter. ExtractFileDir keeps the trailing delimiter.
std::string IncludeTrailingDelimiter(const std::string& path);
std::string ExcludeTrailingDelimiter(const std::string& path);
// Whether two paths name the same folder: case does not count, nor does a trailing delimiter.
bool SameFolder(const std::string& a, const std::string& b);
std::string ExtractFileDir(const std::string& path);
std::string ExtractFileName(const std::string& path);
std::string ExtractFileExt(const std::string& path);  // with the dot, "" when none
// Windows wildcard match of a name against a mask ('*', '?', "*.*" matches every name).
bool MatchesMask(const std::string& name, const std::string& mask);

// Depth-first listing: sub-folders' results come before the folder's own files. With `withFolder`
// the folder itself is listed first (when it does not end in the delimiter). Sub-folders whose
// names do not match the mask are not entered. True when the list is non-empty.
bool ListFilesRecursive(const std::string& folder, const std::string& mask,
                        std::vector<std::string>& list, bool withFolder);

// General walk: files matching `names` (empty = all; an exact name in any case; ".ext" for an
// extension; ".*" for all), folders added when `addFolders`, folders entered while their depth is
// below `depthLimit` (0 = no limit). Stops when `stop` becomes true. True when the list is
// non-empty.
bool FindEntries(const std::atomic<bool>* stop, const std::string& folder,
                 const std::vector<std::string>& names, bool foldersOnly, bool addFolders,
                 std::vector<std::string>& list, int depthLimit);

// Levels below the drive root (a root-level item is 1; the root itself 0).
int PathDepth(const std::string& path);

bool CopyTree(const std::string& source, const std::string& target);
bool DeleteTree(const std::string& folder);
// Replaces every occurrence of oldText by newText in the file's bytes (both texts in the ANSI
// code page), after making the file writable.
Status ReplaceInFile(const std::string& file, const std::string& oldText,
                     const std::string& newText);
bool IsDirWritable(const std::string& folder);
std::string TempPath();
// A unique file name in the temp folder; the file is deleted again unless `keep`.
std::string TempFileName(const std::string& prefix, bool keep);
std::string WindowsDir();
std::string SystemDir();
std::string SpecialFolder(int csidl);

// The shortcut's target; when that target does not exist, " (x86)\" is replaced by "\" in it
// (any case, every occurrence). Empty when the shortcut cannot be read.
std::string ShortcutTarget(const std::string& shortcutFile);
bool CreateShortcut(const std::string& shortcutFile, const std::string& target,
                    const std::string& description, int iconIndex, const std::string& iconFile,
                    const std::string& arguments, const std::string& workDir);

uint64_t FileSizeOf(const std::string& path);  // 0 when missing
platform::LocalDateTime FileTimeOf(const std::string& path);  // zeros when missing
// The file version of an executable's version resource ("1.2.3.4"), empty when it has none.
std::string FileVersionOf(const std::string& executable);

// Every character of each component after the drive root that is one of \ / : * ? " < > | or
// outside printable ASCII becomes '_'.
std::string SanitizePath(const std::string& path);
// 1-based position of the last occurrence of sub in text, 0 when none.
size_t LastPos(const std::string& sub, const std::string& text);
// One entry per zero-terminated string of a double-zero-terminated buffer.
std::vector<std::string> MultiStringToList(const char* buffer, size_t size);

}  // namespace vk
