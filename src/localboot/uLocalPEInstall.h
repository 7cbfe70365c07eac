// The install of the local PE entry (task kind 5, `InstallLocalPE`) and its removal (kind 6,
// `RemoveLocalPE`): the PE folder on the chosen partition, the loader on the boot partition, and
// the entry in the BCD store, in boot.ini or as a hotkey in the boot sectors (docs/local-pe.md).
// Both run on a task thread and report through the parts' progress callback.
#pragma once

#include <string>

#include "localboot/uLocalPEParts.h"

namespace vk {

// The PE image, its place in the work tree and the ISO's name for one generation (1, 2, 3).
struct TPEGeneration {
  const char* Image;      // in PEDir: "03PE.wim", "8PE32.wim", "10PE64.wim"
  const char* TreePath;   // inside the work tree: "boot\03PE.wim", "winpe_x86.wim", "winpe_x64.wim"
  const char* IsoName;    // "03PE.iso", "8PEx86.iso", "10PEx64.iso"
};
const TPEGeneration& PEGeneration(uint8_t generation);

// Installs the entry as `request` says. Fails with the text the user is shown: the first step or
// boot-configuration edit that failed. Before its first change it saves the boot configuration
// beside the backup task file and puts it back when a later step fails.
Status InstallLocalPE(const TLocalPEParts& parts, const TLocalPERequest& request);

// Removes the entry: `inlineRun` inside the install (no progress; files and entries always go),
// otherwise with progress, the files and the entries only when `removeFiles`. The default
// recorded before the install is made the default again when it still exists, and the boot
// sectors are put back when the hotkey's boot record is installed; when no default naming an
// existing entry is left, the running system's entry becomes the default. Fails with the reason
// when the PE folder, an entry or the boot sectors could not be removed or put back, or a
// boot-configuration edit failed.
Status RemoveLocalPE(const TLocalPEParts& parts, bool removeFiles, bool inlineRun);

}  // namespace vk
