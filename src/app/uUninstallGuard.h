// The limits of what the uninstaller may delete beyond its own files.
#pragma once

#include <string>

namespace vk {

// Whether the uninstaller may offer to delete `folder` with all its contents. Never for a drive
// root, for the system's own folders and the user's profile folders or a folder holding one of
// them, nor for a folder that holds the program's data folder with the user's system backups
// (`backupConfigRel` is the marker file below a data folder, "\Backup\System\Config.ini").
bool MayOfferFolderDeletion(const std::string& folder, const std::string& backupConfigRel);

// Removes the parents of `folder` one after another while they are empty, stopping below the
// drive root.
void RemoveEmptyParents(const std::string& folder);

}  // namespace vk
