// Reading 7-Zip's technical listing ("l -slt -ba") and judging each entry's path before anything
// is extracted: an entry may only ever land inside the folder it is extracted to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Result.h"

namespace vk {

struct TArchiveEntry {
  std::string path;        // as 7-Zip lists it; folders separated by '/' or '\'
  bool folder = false;
  bool link = false;       // a symbolic link (Unix mode 'l')
  uint64_t size = 0;
  std::string modified;    // local time "YYYY-MM-DD hh:mm:ss[.fffffff]", empty when unknown
};

// The entries of a technical listing. Lines outside "Path = …" records (the password prompt,
// messages) are ignored. A record that repeats a field is an error: an entry name with line breaks
// could otherwise pose as further fields and hide its true path from the safety check.
Result<std::vector<TArchiveEntry>> ParseTechnicalListing(const std::string& listing);

// Empty when the entry can be extracted only below its target folder; otherwise why not. Refused
// are: empty paths, absolute paths, drive letters and any other ':' (also Windows' alternate
// streams), ".." and every component that Windows would shorten to "." or ".." (names of only
// dots and spaces), Windows device names (CON, NUL, COM1 …), and links.
std::string UnsafeEntryReason(const TArchiveEntry& entry);

// The path with '/' between folders and ASCII letters in lower case, for the case-insensitive
// name comparisons of the archive filters.
std::string NormalizedEntryPath(const std::string& path);
// The last component of a normalised path.
std::string NormalizedEntryName(const std::string& path);

}  // namespace vk
