// Archives the 7-Zip tests make themselves with the real 7-Zip program.
#pragma once

#include <map>
#include <set>
#include <string>

namespace vk::test {

class ProgramSandbox;

// The 7-Zip program of the tests: on Linux Debian's 7zz (or one beside the test program), on
// Windows the 7za.exe the build copies beside the test programs. Empty when there is none.
std::string SevenZipForTests();
// Why the tests cannot run without it and how to provide it.
extern const char* const kNoSevenZipForTests;
// Puts the tests' 7-Zip into the sandbox's BinDir, where the adapter looks for it, as the product
// ships it. False (and nothing copied) when there is none.
bool InstallSevenZip(ProgramSandbox& program);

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
