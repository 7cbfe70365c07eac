// Archives the 7-Zip tests make themselves with the real 7-Zip program.
#pragma once

#include <map>
#include <set>
#include <string>

namespace vk::test {

// The 7-Zip program of this system, empty when there is none (the Windows test run has none).
std::string SevenZipForTests();

// Writes the files (relative path with '/' → content) into a fresh staging folder and packs them
// into `archive` with the password (header encryption on), 7-Zip running in the staging folder.
// `extraSources` are further command-line sources given as they are (for -spf entries). The
// password reaches 7-Zip on its standard input.
void MakeArchive(const std::string& archive, const std::map<std::string, std::string>& files,
                 const std::string& password, const std::string& extraSwitches = {},
                 const std::string& extraSources = {});
// Renames an entry inside the archive (to craft names no file system would give).
void RenameEntry(const std::string& archive, const std::string& password, const std::string& from,
                 const std::string& to);
// Every file below `folder`, as relative paths with '/'.
std::set<std::string> FilesBelow(const std::string& folder);

}  // namespace vk::test
