/*
 * Keeps a list of name=value lines, mostly file hashes, in memory and in a file, and checks the
 * program's files against it. NameOf turns a path into its list name and PathOf turns it back, so
 * the same list serves systems with different delimiters. One mutex guards the entries and the
 * list file's path; methods whose names end in Locked expect it to be held already. SetValue and
 * StoreHash save at once, while Load and MergeEntries change only memory. CheckComponents also
 * deletes files, so the list has to be loaded before it runs.
 */
#include "app/uHashList.h"

#include <algorithm>

#include "app/uFileFunctions.h"
#include "app/uSampledMD5.h"
#include "platform/FileSystem.h"
#include "platform/Strings.h"

namespace vk {

const char* const kHashListBranchName = "Branch";

namespace {

// Case-insensitive order of whole lines, the order the list is kept in.
bool LineLess(const std::pair<std::string, std::string>& a,
              const std::pair<std::string, std::string>& b) {
  // The '=' takes part in the order because whole lines are compared: "a b=1" sorts before "a=1",
  // as a blank comes before '='. Sorting by name alone would give the opposite order.
  std::string x = ToLowerAscii(a.first + "=" + a.second);
  std::string y = ToLowerAscii(b.first + "=" + b.second);
  return x < y;
}

}  // namespace

HashListEntries ParseHashListText(std::string_view text) {
  HashListEntries entries;
  for (std::string line : Split(std::string(text), '\n')) {
    // A byte-order mark begins the file; one at the start of a later line comes from files
    // joined by hand and is no part of a name either.
    line = Trim(line);
    while (line.compare(0, 3, "\xEF\xBB\xBF") == 0) line = Trim(line.substr(3));
    if (line.empty()) continue;
    // Only the first '=' separates, so later ones stay in the value. A line without one becomes a
    // name with an empty value.
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
      entries.emplace_back(line, std::string());
    } else {
      entries.emplace_back(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
    }
  }
  return entries;
}

// Takes the entries by value, so trimming and sorting here leave the caller's list as it was.
std::string FormatHashListText(HashListEntries entries) {
  // Trimmed before they are ordered: ordered by their untrimmed form, the lines would come back
  // in another order when the saved list is read and saved again.
  for (auto& [name, value] : entries) {
    name = Trim(name);
    value = Trim(value);
  }
  std::stable_sort(entries.begin(), entries.end(), LineLess);
  std::string text;
  for (const auto& [name, value] : entries) {
    if (!text.empty()) text += "\r\n";
    text += name + "=" + value;
  }
  return text;
}

// The program folder always gets its trailing delimiter here; NameOf cuts it off as a prefix and
// PathOf puts it in front, and neither adds a delimiter of its own. Nothing is read until Load.
THashList::THashList(std::string programDir, std::string hashFile)
    : programDir_(IncludeTrailingDelimiter(programDir)), hashFile_(std::move(hashFile)) {}

std::string THashList::HashFile() const {
  std::lock_guard<std::mutex> guard(lock_);
  return hashFile_;
}

void THashList::SetHashFile(const std::string& hashFile) {
  std::lock_guard<std::mutex> guard(lock_);
  hashFile_ = hashFile;
}

void THashList::Load() {
  std::lock_guard<std::mutex> guard(lock_);
  // Cleared before reading, so a file that cannot be read leaves an empty list and not the entries
  // of an earlier one.
  entries_.clear();
  auto bytes = platform::ReadFileBytes(hashFile_);
  if (!bytes) return;
  entries_ = ParseHashListText(*bytes);
}

// Nothing is written here; merged entries reach the file with the next save. An empty value is
// stored as it is, whereas SetValue takes it as an order to remove the entry.
void THashList::MergeEntries(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::lock_guard<std::mutex> guard(lock_);
  for (const auto& [name, value] : entries) {
    size_t at = FindLocked(name);
    if (at == std::string::npos) {
      entries_.emplace_back(name, value);
    } else {
      entries_[at].second = value;
    }
  }
}

bool THashList::Empty() const {
  std::lock_guard<std::mutex> guard(lock_);
  return entries_.empty();
}

std::vector<std::string> THashList::Lines() const {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<std::string> lines;
  for (const auto& [name, value] : entries_) lines.push_back(name + "=" + value);
  return lines;
}

// The caller must hold the lock, and the index is good only until the entries change or the lock
// is released.
size_t THashList::FindLocked(const std::string& name) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (EqualsNoCase(entries_[i].first, name)) return i;
  return std::string::npos;
}

std::string THashList::Value(const std::string& name) const {
  std::lock_guard<std::mutex> guard(lock_);
  size_t at = FindLocked(name);
  return at == std::string::npos ? std::string() : entries_[at].second;
}

Status THashList::SetValue(const std::string& name, const std::string& value) {
  std::lock_guard<std::mutex> guard(lock_);
  size_t at = FindLocked(name);
  if (value.empty()) {
    if (at != std::string::npos) entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
  } else if (at == std::string::npos) {
    entries_.emplace_back(name, value);
  } else {
    entries_[at].second = value;
  }
  // The change stays in memory even when saving fails.
  return SaveLocked();
}

std::string THashList::NameOf(const std::string& path) const {
  // A path outside the program folder keeps its full form. With the program folder "/opt/app/",
  // "/opt/app/Data/x.dll" becomes "Data\x.dll".
  std::string name = StartsWithNoCase(path, programDir_) ? path.substr(programDir_.size()) : path;
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

std::string THashList::PathOf(const std::string& name) const {
  std::string rel = name;
  std::replace(rel.begin(), rel.end(), '\\', platform::PathDelim());
  return programDir_ + rel;
}

std::string THashList::StoredHash(const std::string& path) const { return Value(NameOf(path)); }

Status THashList::StoreHash(const std::string& path, const std::string& hash) {
  // The mutex is not recursive, so this works through FindLocked; calling Value or SetValue from
  // here would deadlock.
  std::lock_guard<std::mutex> guard(lock_);
  std::string name = NameOf(path);
  size_t at = FindLocked(name);
  if (at == std::string::npos) {
    entries_.emplace_back(name, hash);
  } else {
    entries_[at].second = hash;
  }
  return SaveLocked();
}

Status THashList::RecordHash(const std::string& path) {
  // The file is hashed before the lock is taken, so a long read does not hold up other users of
  // the list. If hashing fails, the stored entry is left alone.
  auto hash = SampledMD5Of(path);
  if (!hash) return hash.error();
  return StoreHash(path, *hash);
}

bool THashList::VerifyFile(const std::string& path) const {
  return SameFingerprint(StoredHash(path), SampledMD5(path));
}

Status THashList::SaveLocked() {
  // The list in memory keeps the order of the file it saves.
  std::stable_sort(entries_.begin(), entries_.end(), LineLess);
  const std::string text = FormatHashListText(entries_);
  std::string folder = ExtractFileDir(hashFile_);
  if (!folder.empty()) {
    // The write needs an existing folder, so a missing one is created first.
    if (Status s = platform::CreateDirs(folder); !s) return s;
  }
  if (platform::FileExists(hashFile_))
    IgnoreFailure(platform::ClearAttributes(hashFile_), kReadOnlyFailsNextStep);
  return platform::WriteFileBytes(hashFile_, text);
}

bool THashList::CheckComponents(const std::string& runningExe,
                                const std::vector<std::string>& exempt) {
  {
    // The lock covers only this block: VerifyFile and StoredHash below take it themselves and
    // would deadlock if it were still held.
    std::lock_guard<std::mutex> guard(lock_);
    // Has to come before any deletion: with an empty list, each file under Data would look like a
    // stray.
    if (entries_.empty()) return false;
    // Entries whose file is gone are dropped, so a missing component does not fail the check. The
    // branch entry names no file and is kept. The shortened list is not saved here, but a later
    // save writes it.
    std::erase_if(entries_, [&](const auto& e) {
      return !EqualsNoCase(e.first, kHashListBranchName) && !platform::FileExists(PathOf(e.first));
    });
  }
  std::vector<std::string> files;
  ListFilesRecursive(programDir_ + "Data", "*.*", files, false);
  // The running program is added by hand, as the listing covers only the Data folder.
  files.push_back(runningExe);
  for (const std::string& file : files) {
    bool skip = false;
    for (const std::string& e : exempt) skip = skip || EqualsNoCase(e, file);
    // Exempt files are neither checked nor deleted.
    if (skip || VerifyFile(file)) continue;
    // A file with a stored hash that does not match ends the check at once, and strays met earlier
    // in the loop are already deleted by then. A file with no stored hash goes on to the deletion
    // below.
    if (!StoredHash(file).empty()) return false;  // a listed component is damaged
    // The running program is never deleted, whatever the list says about it.
    if (!EqualsNoCase(file, runningExe))
      IgnoreFailure(platform::RemoveFile(file),
                    "a stray file that stays is named by no list and so used by nothing");
  }
  return true;
}

}  // namespace vk
