// Installing the boot code: checks, the save file, then the sectors (docs/grubinst.md).
#pragma once

#include "BootFiles.h"
#include "Options.h"
#include "platform/Result.h"

namespace vk::grubinst {

// Writes the boot code, the helper sector, the kept previous boot record, the boot script and
// the GRUB core onto disk `o.disk`. Everything is checked, and the save file written, before the
// first sector changes; a refusal leaves the disk and the save file's place as they were.
Status Install(const Options& o, const BootFiles& files);

}  // namespace vk::grubinst
