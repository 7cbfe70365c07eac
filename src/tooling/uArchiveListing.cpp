/*
 * Turns the text of a 7-Zip listing into entries and decides whether an entry's path may be
 * extracted. The parser fills one entry per "Path" line and leaves the judging to
 * UnsafeEntryReason, which callers must ask for each entry before extracting. The normalising
 * functions serve comparison only; the listed path itself stays unchanged.
 */
#include "tooling/uArchiveListing.h"

#include <algorithm>
#include <set>

#include "platform/Strings.h"

namespace vk {

namespace {

void Apply(TArchiveEntry& entry, const std::string& key, const std::string& value) {
  if (key == "Size") {
    auto n = ParseInt(value);
    // A size that is not a number or is negative counts as 0.
    entry.size = n && *n > 0 ? static_cast<uint64_t>(*n) : 0;
  } else if (key == "Modified") {
    entry.modified = value;
  } else if (key == "Folder") {
    entry.folder = value == "+";
  } else if (key == "Attributes") {
    // "D drwxr-xr-x": Windows attribute letters, then the Unix mode when the archive has one.
    const std::vector<std::string> parts = Split(value, ' ');
    if (!parts.empty() && parts[0].find('D') != std::string::npos) entry.folder = true;
    for (const std::string& part : parts) {
      // A Unix mode is ten characters long, such as "lrwxrwxrwx"; the length keeps shorter groups
      // of attribute letters from being read as one.
      if (part.size() == 10 && part[0] == 'l') entry.link = true;
      if (part.size() == 10 && part[0] == 'd') entry.folder = true;
    }
  }
}

bool IsDeviceName(std::string component) {
  // Windows opens a device for these names whatever the extension ("nul.txt" is NUL).
  component = ToUpperAscii(component.substr(0, component.find('.')));
  while (!component.empty() && component.back() == ' ') component.pop_back();
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* d : kDevices) {
    if (component == d) return true;
  }
  // Exactly four characters: "com1.log" is cut to "COM1" and matches, "COM10" does not.
  return component.size() == 4 && (component.starts_with("COM") || component.starts_with("LPT")) &&
         component[3] >= '0' && component[3] <= '9';
}

}  // namespace

Result<std::vector<TArchiveEntry>> ParseTechnicalListing(const std::string& listing) {
  std::vector<TArchiveEntry> entries;
  std::set<std::string> seen;  // the fields of the current record
  bool inRecord = false;
  for (std::string line : Split(listing, '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.ends_with(" =")) line += ' ';  // an empty value ("CRC = ")
    const size_t eq = line.find(" = ");
    if (eq == std::string::npos) {
      // Fields after such a line belong to no entry until the next "Path" line.
      inRecord = false;
      continue;
    }
    const std::string key = line.substr(0, eq);
    const std::string value = line.substr(eq + 3);
    if (key == "Path") {
      entries.emplace_back();
      entries.back().path = value;
      // Starts the field set afresh, so repeats are only looked for within one record.
      seen = {key};
      inRecord = true;
    } else if (inRecord) {
      if (!seen.insert(key).second) {
        return MakeError("the archive listing repeats the field \"" + key + "\" for the entry \"" +
                         entries.back().path + "\"");
      }
      Apply(entries.back(), key, value);
    }
  }
  return entries;
}

std::string UnsafeEntryReason(const TArchiveEntry& entry) {
  const std::string& path = entry.path;
  // Links are refused however harmless their own path looks.
  if (entry.link) return "a link";
  if (path.empty()) return "an entry without a name";
  if (path.front() == '/' || path.front() == '\\') return "an absolute path";
  if (path.find(':') != std::string::npos) return "a drive letter or stream name";
  std::string unified = path;
  std::replace(unified.begin(), unified.end(), '\\', '/');
  for (const std::string& component : Split(unified, '/')) {
    if (component.empty()) continue;  // a doubled or trailing separator stays inside
    // all_of is true for an empty range, so the empty components must be skipped first; otherwise
    // "a//b" would be refused.
    const bool onlyDotsAndSpaces =
        std::all_of(component.begin(), component.end(), [](char c) { return c == '.' || c == ' '; });
    if (onlyDotsAndSpaces) return "a \"..\" component";
    if (IsDeviceName(component)) return "a device name";
  }
  return {};
}

// "Docs\Sub\" becomes "docs/sub", so a folder matches with or without its trailing separator.
std::string NormalizedEntryPath(const std::string& path) {
  std::string out = ToLowerAscii(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  while (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

// "docs/a.jpg" gives "a.jpg"; a path without a folder is returned whole.
std::string NormalizedEntryName(const std::string& path) {
  const std::string normal = NormalizedEntryPath(path);
  const size_t cut = normal.rfind('/');
  return cut == std::string::npos ? normal : normal.substr(cut + 1);
}

}  // namespace vk
