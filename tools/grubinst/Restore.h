// Putting back what was there before grubinst (docs/grubinst.md, "Restoring").
#pragma once

#include "Options.h"
#include "platform/Result.h"

namespace vk::grubinst {

// --restore=FILE: checks the save file (marker, checksum) and that it belongs to the disk (disk
// signature and size), then writes its sectors back byte for byte. Bytes 440..511 of sector 0
// stay as they are now: the partition table on the disk is the one in force.
Status RestoreFromFile(const Options& o);

// --restore-prevmbr: puts back the boot code of the previous boot record that the install kept
// and clears grubinst's other sectors; fails when grubinst's code is not installed.
Status RestorePrevious(const Options& o);

}  // namespace vk::grubinst
