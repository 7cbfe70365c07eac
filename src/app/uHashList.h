// The hash list: the program's record of which component files are installed and intact. It is a
// UTF-8 text file of "name=value" lines (docs/hash-list.md); a name is a file path relative to the
// program's folder, a value its sampled fingerprint. One special name, Branch, holds the branch
// instead of a fingerprint.
//
// The list is read and changed from the window thread and from worker threads, so every access
// takes the list's lock; the file is rewritten after each change.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Result.h"

namespace vk {

extern const char* const kHashListBranchName;  // "Branch"

using HashListEntries = std::vector<std::pair<std::string, std::string>>;

// The entries of a hash list's text: one per non-blank line, split at the first '=' (a line
// without one is a name with an empty value), a UTF-8 byte-order mark at the start of a line
// ignored. Never fails: the text comes from a file anybody may have edited, and what cannot be an
// entry is not one.
HashListEntries ParseHashListText(std::string_view text);
// The text the list is saved as: entries in case-insensitive order of their lines, names and
// values trimmed, lines ended by CR LF except the last.
std::string FormatHashListText(HashListEntries entries);

class THashList {
 public:
  // `programDir` (ending with the delimiter) is the folder the names are relative to; `hashFile`
  // the file the list is kept in.
  THashList(std::string programDir, std::string hashFile);

  const std::string& ProgramDir() const { return programDir_; }
  std::string HashFile() const;
  // The list moves with the home folder; the entries stay.
  void SetHashFile(const std::string& hashFile);

  // Replaces the list by the file's entries; a missing file gives an empty list.
  void Load();
  // Sets each entry, replacing a stored value of the same name (not saved).
  void MergeEntries(const std::vector<std::pair<std::string, std::string>>& entries);

  bool Empty() const;
  std::vector<std::string> Lines() const;
  // The value stored under the name (first occurrence, without regard to case), "" when none.
  std::string Value(const std::string& name) const;
  // Sets or removes (empty value) an entry by name and saves the file.
  Status SetValue(const std::string& name, const std::string& value);

  // The list's name of a file: the path without the program's folder, with '\' between folders.
  std::string NameOf(const std::string& path) const;
  // The full path of a listed name on this system.
  std::string PathOf(const std::string& name) const;

  std::string StoredHash(const std::string& path) const;
  Status StoreHash(const std::string& path, const std::string& hash);
  Status RecordHash(const std::string& path);
  // The stored fingerprint is non-empty and equals the file's; a missing file never verifies.
  bool VerifyFile(const std::string& path) const;

  // True when every listed file that exists verifies. Files below the program's Data folder
  // that the list does not name are stray and deleted; `exempt` files (the settings file, the
  // hash list itself) are neither checked nor deleted, and the running executable is checked
  // but never deleted. Listed files that do not exist are dropped from the list in memory.
  bool CheckComponents(const std::string& runningExe, const std::vector<std::string>& exempt);

 private:
  Status SaveLocked();
  size_t FindLocked(const std::string& name) const;  // index or npos

  std::string programDir_;
  std::string hashFile_;
  mutable std::mutex lock_;
  std::vector<std::pair<std::string, std::string>> entries_;
};

}  // namespace vk
