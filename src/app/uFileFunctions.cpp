/*
 * Handles path texts, walks folders, and wraps platform file calls so that most failures come back
 * as false, an empty text or zero. The path pieces build on each other: the folder part keeps its
 * delimiter, the file name is whatever follows it, and the extension is cut from the name. Both
 * folder walks read through SortedEntries and append to the caller's list without clearing it, so
 * their result is also true when the list already held something. Depths are counted from
 * DepthRoot, not from the folder where a walk starts.
 */
#include "uFileFunctions.h"

#include <algorithm>

#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/Shortcut.h"
#include "platform/Strings.h"
#include "platform/SystemInfo.h"
#include "platform/Text.h"
#include "uFileVersion.h"

namespace vk {

using platform::IsPathDelim;
using platform::PathDelim;

bool SameFolder(const std::string& a, const std::string& b) {
  return EqualsNoCase(IncludeTrailingDelimiter(a), IncludeTrailingDelimiter(b));
}

std::string IncludeTrailingDelimiter(const std::string& path) {
  // An empty path stays empty; a delimiter added to it would turn a relative path into one that
  // starts at the root.
  if (path.empty() || IsPathDelim(path.back())) return path;
  return path + PathDelim();
}

// The last remaining character is never removed, so "/" survives, but "C:\" becomes "C:".
std::string ExcludeTrailingDelimiter(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && IsPathDelim(p.back())) p.pop_back();
  return p;
}

// Scans backwards, with i one past the character tested, so the cut keeps the delimiter. With
// drive letters a colon ends the folder part too: "C:a.txt" gives "C:".
std::string ExtractFileDir(const std::string& path) {
  for (size_t i = path.size(); i > 0; --i)
    if (IsPathDelim(path[i - 1]) || (path[i - 1] == ':' && platform::HasDriveLetters()))
      return path.substr(0, i);
  return {};
}

std::string ExtractFileName(const std::string& path) {
  return path.substr(ExtractFileDir(path).size());
}

std::string ExtractFileExt(const std::string& path) {
  // The search is limited to the file name, so the dot in a folder such as "v1.2" is not taken for
  // the start of an extension.
  std::string name = ExtractFileName(path);
  size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

namespace {

bool WildMatch(std::string_view name, std::string_view mask) {
  // Iterative '*' matching with one back-tracking point, case-insensitive for ASCII.
  size_t n = 0, m = 0, starM = std::string_view::npos, starN = 0;
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || lower(mask[m]) == lower(name[n]))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      // The star first stands for no characters at all; its place in the mask and in the name is
      // kept so that matching can return here.
      starM = m++;
      starN = n;
    } else if (starM != std::string_view::npos) {
      // On a mismatch the latest star takes one more character and the rest of the mask is tried
      // again. For "aab" against "*ab", the 'b' of the mask fails on the second 'a', the star then
      // takes the first 'a', and "ab" matches.
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

// Entries sorted by name so that listings do not depend on the order a file system keeps.
std::vector<platform::DirEntry> SortedEntries(const std::string& folder) {
  auto entries = platform::ListDir(folder);
  // A folder that cannot be read counts as empty, so one such folder does not end a whole walk.
  if (!entries) return {};
  std::vector<platform::DirEntry> list = std::move(entries).value();
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
    return ToLowerAscii(a.name) < ToLowerAscii(b.name);
  });
  return list;
}

// The root of a path as the system writes it: "C:\" or "\\server\share\" on Windows, "/" on
// Linux; "" for a relative path.
std::string PathRoot(const std::string& path) {
  if (platform::HasDriveLetters()) {
    // The three-character form is tested before the bare drive, so "C:\x" gives "C:\" and "C:x"
    // gives "C:".
    if (path.size() >= 3 && path[1] == ':' && IsPathDelim(path[2])) return path.substr(0, 3);
    if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
    if (path.size() > 2 && IsPathDelim(path[0]) && IsPathDelim(path[1])) {
      // The search starts at 2 to step over the leading delimiters. The next delimiter ends the
      // server and the one after it the share, so "\\srv\pub\dir" gives "\\srv\pub\".
      size_t server = path.find_first_of("\\/", 2);
      if (server == std::string::npos) return path;
      size_t share = path.find_first_of("\\/", server + 1);
      return share == std::string::npos ? path : path.substr(0, share + 1);
    }
    return {};
  }
  return (!path.empty() && path[0] == '/') ? "/" : "";
}

int DepthBelow(const std::string& path, const std::string& root) {
  // The root is cut off by its length alone, so it has to be a prefix of the path. The min covers
  // a path shorter than its root: PathDepth turns "C:\" into "C:" but still passes the root "C:\",
  // and the depth is then 0. Empty pieces are not counted, so doubled delimiters add no level.
  std::string rest = path.substr(std::min(root.size(), path.size()));
  int depth = 0;
  for (const std::string& part : Split(ReplaceAll(rest, "\\", "/"), '/'))
    if (!part.empty()) ++depth;
  return depth;
}

// The drive root that depths are measured from: on Linux the mount point holding the path, so a
// stick mounted at /media/stick has its top-level folders at depth 1 as on Windows.
std::string DepthRoot(const std::string& path) {
  if (platform::HasDriveLetters()) return PathRoot(path);
  std::string root = platform::DriveRootOf(path);
  return root.empty() ? PathRoot(path) : root;
}

bool BeforeWindows7() {
  platform::SystemFacts f = platform::CurrentSystemFacts();
  return f.family == platform::OsFamily::Windows && (f.major < 6 || (f.major == 6 && f.minor < 1));
}

// Every level of the recursion gets the same root, so depths stay absolute instead of starting
// again in each sub-folder. The names select files only; folders are added and entered whatever
// they are called.
void FindEntriesIn(const std::atomic<bool>* stop, const std::string& folder,
                   const std::string& root, const std::vector<std::string>& names,
                   bool foldersOnly, bool addFolders, std::vector<std::string>& list,
                   int depthLimit, bool oldSystem) {
  const std::string base = IncludeTrailingDelimiter(folder);
  for (const platform::DirEntry& e : SortedEntries(base)) {
    // Checked before each entry at every level, so a stop unwinds the whole recursion and leaves
    // in the list what was found so far.
    if (stop && stop->load()) return;
    std::string full = base + e.name;
    if (e.isDir) {
      if (addFolders) list.push_back(full);
      // With a limit of 2, a folder at depth 1 is entered, while one at depth 2 can be listed but
      // is not opened. The starting folder is read whatever its own depth.
      if (depthLimit == 0 || DepthBelow(full, root) < depthLimit) {
        // Old systems open a folder whose name ends in '.' only with one more '.' appended.
        std::string enter = (oldSystem && !e.name.empty() && e.name.back() == '.') ? full + "." : full;
        FindEntriesIn(stop, enter, root, names, foldersOnly, addFolders, list, depthLimit,
                      oldSystem);
      }
      continue;
    }
    if (foldersOnly) continue;
    // With no names given, the match is settled here and the loop below ends at its first step.
    bool match = names.empty();
    for (const std::string& n : names) {
      if (match) break;
      if (n == ".*" || EqualsNoCase(n, e.name) ||
          (!n.empty() && n[0] == '.' && EqualsNoCase(n, ExtractFileExt(e.name))))
        match = true;
    }
    if (match) list.push_back(full);
  }
}

}  // namespace

bool MatchesMask(const std::string& name, const std::string& mask) {
  // WildMatch would insist on a real dot for "*.*" and miss a name such as "README", so the
  // match-all masks are answered here.
  if (mask.empty() || mask == "*" || mask == "*.*") return true;
  // "*.ext" also matches a name without a dot when ext is "*", as the system's search does.
  return WildMatch(name, mask);
}

bool ListFilesRecursive(const std::string& folder, const std::string& mask,
                        std::vector<std::string>& list, bool withFolder) {
  const std::string m = mask.empty() ? "*.*" : mask;
  if (withFolder && !folder.empty() && !IsPathDelim(folder.back())) list.push_back(folder);
  const std::string base = IncludeTrailingDelimiter(folder);
  // Files are held back and appended after the loop, which puts everything from the sub-folders
  // ahead of them. FindEntries, in contrast, keeps files and folders in the order of their names.
  std::vector<std::string> files;
  for (const platform::DirEntry& e : SortedEntries(base)) {
    if (!MatchesMask(e.name, m)) continue;
    if (e.isDir)
      ListFilesRecursive(base + e.name, m, list, withFolder);
    else
      files.push_back(base + e.name);
  }
  list.insert(list.end(), files.begin(), files.end());
  return !list.empty();
}

bool FindEntries(const std::atomic<bool>* stop, const std::string& folder,
                 const std::vector<std::string>& names, bool foldersOnly, bool addFolders,
                 std::vector<std::string>& list, int depthLimit) {
  // The depth root and the system test are worked out once here and handed down, not repeated for
  // each folder.
  FindEntriesIn(stop, folder, DepthRoot(folder), names, foldersOnly, addFolders, list,
                depthLimit, BeforeWindows7());
  return !list.empty();
}

int PathDepth(const std::string& path) {
  return DepthBelow(ExcludeTrailingDelimiter(path), DepthRoot(path));
}

bool CopyTree(const std::string& source, const std::string& target) {
  return platform::CopyTreeTo(source, target).ok();
}

bool DeleteTree(const std::string& folder) {
  return platform::DeleteTreeAt(ExcludeTrailingDelimiter(folder)).ok();
}

Status ReplaceInFile(const std::string& file, const std::string& oldText,
                     const std::string& newText) {
  // A missing file counts as success, so callers cannot tell from the status whether anything was
  // replaced.
  if (oldText == newText || !platform::FileExists(file)) return Status::Ok();
  // This has to come before the write, which a read-only attribute would make fail.
  if (Status s = platform::ClearAttributes(file); !s) return s;
  auto bytes = platform::ReadFileBytes(file);
  if (!bytes) return bytes.error();
  std::string replaced =
      ReplaceAll(*bytes, platform::Utf8ToAnsi(oldText), platform::Utf8ToAnsi(newText));
  return platform::WriteFileBytes(file, replaced);
}

// Creates a real file instead of looking at attributes, so permissions and read-only media count
// as well.
bool IsDirWritable(const std::string& folder) {
  auto probe = platform::CreateUniqueFile(folder, "vkw");
  if (!probe) return false;
  IgnoreFailure(platform::RemoveFile(*probe),
                "the probe's creation already answered; an empty file left is harmless");
  return true;
}

std::string TempPath() { return platform::TempDirectory(); }

std::string TempFileName(const std::string& prefix, bool keep) {
  auto name = platform::CreateUniqueFile(platform::TempDirectory(), prefix);
  // An empty result means no file could be created; callers have to test for it before using the
  // name as a path.
  if (!name) return {};
  if (!keep)
    IgnoreFailure(platform::RemoveFile(*name),
                  "whatever the caller makes under the name fails with the reason when the "
                  "placeholder is in its way");
  return *name;
}

std::string WindowsDir() { return platform::WindowsDirectory(); }
std::string SystemDir() { return platform::SystemDirectory(); }
std::string SpecialFolder(int csidl) { return platform::SpecialFolderPath(csidl); }

std::string ShortcutTarget(const std::string& shortcutFile) {
  auto target = platform::ReadShortcutTarget(shortcutFile);
  if (!target) return {};
  // A 32-bit program reads the 64-bit Program Files path of a link as the (x86) one; the link's
  // real target is then the path without it.
  if (!target->empty() && !platform::PathExists(*target))
    return ReplaceAllNoCase(*target, " (x86)\\", "\\");
  return *target;
}

bool CreateShortcut(const std::string& shortcutFile, const std::string& target,
                    const std::string& description, int iconIndex, const std::string& iconFile,
                    const std::string& arguments, const std::string& workDir) {
  platform::ShortcutSpec spec{target, description, iconIndex, iconFile, arguments, workDir};
  return platform::WriteShortcut(shortcutFile, spec).ok();
}

// An empty file and one whose size cannot be read both give 0.
uint64_t FileSizeOf(const std::string& path) { return platform::FileSize(path).value_or(0); }

platform::LocalDateTime FileTimeOf(const std::string& path) {
  auto t = platform::FileWriteTime(path);
  return t ? platform::ToLocal(*t) : platform::LocalDateTime{};
}

std::string FileVersionOf(const std::string& executable) {
  // The whole file is read into memory, because the version parser follows offsets that may point
  // anywhere in the image.
  auto bytes = platform::ReadFileBytes(executable);
  if (!bytes) return {};
  auto v = ReadFileVersion(*bytes);
  return v ? v->Text() : std::string();
}

std::string SanitizePath(const std::string& path) {
  // The root is copied unchanged, since its colon would otherwise become '_'. "C:\a?b" becomes
  // "C:\a_b".
  const std::string root = PathRoot(path);
  std::string out = root;
  std::string rest = path.substr(root.size());
  size_t i = 0;
  while (i < rest.size()) {
    char c = rest[i];
    if (IsPathDelim(c)) {
      out += c;
      ++i;
      continue;
    }
    // Moves i past the whole code point, so a character of several UTF-8 bytes becomes one '_' and
    // not one for each byte.
    char32_t cp = NextCodePoint(rest, i);
    bool bad = cp < 32 || cp > 126 || cp == '\\' || cp == '/' || cp == ':' || cp == '*' ||
               cp == '?' || cp == '"' || cp == '<' || cp == '>' || cp == '|';
    if (bad)
      out += '_';
    else
      out += static_cast<char>(cp);
  }
  return out;
}

size_t LastPos(const std::string& sub, const std::string& text) {
  if (sub.empty()) return 0;
  size_t p = text.rfind(sub);
  // Positions start at 1 so that 0 can mean "not found": "a" in "banana" gives 6.
  return p == std::string::npos ? 0 : p + 1;
}

std::vector<std::string> MultiStringToList(const char* buffer, size_t size) {
  std::vector<std::string> list;
  size_t i = 0;
  // An empty string marks the end of the list, and the size bounds the scan when that mark is
  // absent. "a\0b\0\0" gives "a" and "b".
  while (i < size && buffer[i] != '\0') {
    size_t start = i;
    while (i < size && buffer[i] != '\0') ++i;
    list.emplace_back(buffer + start, i - start);
    ++i;
  }
  return list;
}

}  // namespace vk
