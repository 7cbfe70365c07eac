// The command lines of the system's volume commands, and the cleaning of the volume label that
// is placed on them. Kept apart so that their exact text can be checked on every system.
#pragma once

#include <string>

namespace vk {

// The label without blanks and without every character that no volume label may hold (quotes,
// slashes, wildcards, separators, control characters), so that a label taken from the user can
// never end the label or add a switch to the command line it is placed on.
std::string CleanVolumeLabel(const std::string& label);

// "FORMAT E: /FS:FAT32 /V:LABEL /Q /X /Y" for a drive ("E:" or "E:\"), a file-system name and
// a label that CleanVolumeLabel has already cleaned.
std::string FormatCommandLine(const std::string& drive, const std::string& fileSystem,
                              const std::string& label);

// "CHKDSK E: /F /X" for a drive ("E:" or "E:\").
std::string CheckCommandLine(const std::string& drive);

}  // namespace vk
