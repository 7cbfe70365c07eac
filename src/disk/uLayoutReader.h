// The project's own partition-table reader: decides from the first sector whether a disk is
// unpartitioned, a GPT disk (protective MBR), an MBR disk, or a disk whose first sector is the
// boot sector of one file system filling the whole disk, and reads the layout accordingly.
// Image disks are always read this way, and on Linux real disks too.
#pragma once

#include "disk/uPartitionLayout.h"
#include "platform/PhysicalDisk.h"
#include "platform/Result.h"

namespace vk {

// The disk's layout. A first sector without the boot signature 0x55 0xAA is an unpartitioned
// disk: style psRaw, no entries. A FAT or NTFS/exFAT boot sector at sector 0 whose slot bytes
// cannot be a table or hold no partition is one MBR entry over the whole disk, as the system
// reports such media. Fails with a
// text when the table is damaged or describes space outside the disk, or when reading fails.
Result<TDriveLayout> ReadLayout(platform::PhysicalDisk& disk);

// Opens disk `number` for reading through the platform layer and reads its layout.
Result<TDriveLayout> ReadLayoutOfDisk(int number);

}  // namespace vk
