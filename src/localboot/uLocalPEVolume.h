// The files of the partitions the local PE entry writes: the boot partition (the loader, the
// store, boot.ini, the XP boot files) and the partition chosen for the PE folder.
#pragma once

#include <memory>

#include "disk/uPartitionInfo.h"
#include "disk/uVolumeAccess.h"
#include "platform/Result.h"

namespace vk {

// Opens the partition's files for the local PE: a boot partition with the boot-entry access
// (which reaches the boot partition of the disk that holds the system), any other partition with
// the ordinary access (which refuses the other partitions of the system's disk unless the system
// has given them a drive letter or mount point). The access holds the disk while it lives on the
// project's own FAT way, so callers keep it only for their file operations and release it before
// a tool opens the same disk. Fails with the volume access's reason.
Result<std::unique_ptr<TVolumeAccess>> OpenLocalPEVolume(const TPartitionInfo& partition);

}  // namespace vk
