// The boot partition of the running system, opened for the boot-entry operations: the boot-store
// editor, the boot-record installer and the local boot entry write there and nowhere else on the
// system disk (docs/disks.md, "Boot-entry writes").
#pragma once

#include <memory>

#include "disk/uPartitionInfo.h"
#include "disk/uVolumeAccess.h"
#include "platform/Result.h"

namespace vk {

struct TSystemBootVolume {
  TPartitionInfo Partition;               // the boot partition found
  bool Gpt = false;                       // GPT disk (EFI system partition) or MBR (active partition)
  std::unique_ptr<TVolumeAccess> Access;  // its files, writable for the boot-entry operations
};

// Finds the partition that boots the running system and opens its files for the boot-entry
// operations: in the sandbox, the boot partition of the `system` disk; on real disks, the
// boot partition TDiskManager::FindBootPartition names. Fails with a text when there is none
// or it cannot be opened.
Result<TSystemBootVolume> OpenSystemBootVolume();

}  // namespace vk
