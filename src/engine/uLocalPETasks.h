// The tasks of the local PE entry: tkInstallLocalPE (kind 5) and tkRemoveLocalPE (kind 6). The
// work is the local boot library's (InstallLocalPE, RemoveLocalPE); these connect it to the
// task's parameters, progress and error text.
#pragma once

#include "localboot/uLocalPEParts.h"

namespace vk {

class TTaskThread;

// Kind 5 with TInstallLocalPEParams; the generation is the configuration's PEVersion. The
// task's LastError is the install's error text ("" on success).
void RunInstallLocalPE(TTaskThread& task, TLocalPEParts parts);

// Kind 6 with TRemoveLocalPEParams: mode 0 removes the files and the entry when RemoveFiles
// (the local page's uninstall), mode 4 cancels the pending PE task; other modes do nothing.
void RunRemoveLocalPE(TTaskThread& task, TLocalPEParts parts);

}  // namespace vk
