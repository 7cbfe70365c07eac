// Where a disk's layout comes from. Image disks (the sandbox) are always read by the project's
// own table reader, so that both builds read them the same way. Real disks are read by the
// system's drive layout query on Windows and by the own reader on Linux.
#pragma once

#include <vector>

#include "disk/uPartitionLayout.h"
#include "platform/Result.h"

namespace vk {

// The layout of disk `number`, as the entries of the system's extended drive layout. Fails with
// the system's or the reader's text when the disk cannot be opened or its layout not read.
Result<TDriveLayout> ReadDriveLayout(int number);

// The volumes of a dynamic disk, one layout entry per volume extent that lies on disk `number`,
// in the order the system lists them. Only Windows has dynamic volumes: Linux and image disks
// answer kErrNotSupported, and so does a disk on which no volume was found.
Result<std::vector<TPartitionLayout>> ReadDynamicVolumes(int number, TPartitionStyle diskStyle);

namespace internal {
// The system's own answer for a real disk; implemented once per system.
Result<TDriveLayout> ReadSystemDriveLayout(int number);
Result<std::vector<TPartitionLayout>> ReadSystemDynamicVolumes(int number,
                                                               TPartitionStyle diskStyle);
}  // namespace internal

}  // namespace vk
