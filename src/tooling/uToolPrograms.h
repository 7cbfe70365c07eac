// The file names of the external programs the boot-medium adapters run. They differ between the
// two systems only in the executable suffix and in where 7-Zip comes from, so CMake picks one
// implementation file per system (linux/, win32/).
#pragma once

#include <string>

namespace vk {

// The text of every command whose tool file fails verification.
inline constexpr const char* kFileVerifyError = "File verify error";

// The file name of one of the project's own tool programs: "fbinst.exe" on Windows, "fbinst" on
// Linux.
std::string ToolProgramName(const std::string& baseName);

// The 7-Zip console program the archive adapter runs. On Windows it is "7za.exe" in `binDir`,
// which the build ships there. On Linux it is "7zz" in `binDir` when one was put there, otherwise
// Debian's "7zz" found on the search path. Empty when neither exists.
std::string FindSevenZipProgram(const std::string& binDir);

// The name the error text uses for the missing 7-Zip program on this system.
std::string SevenZipProgramName();

}  // namespace vk
