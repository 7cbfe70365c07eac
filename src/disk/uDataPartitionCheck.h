// The read-only questions an upgrade asks about a stick's data partition before it changes
// anything (docs/stick-upgrade.md): is its file system consistent, and are the clusters free that
// a shrink of the partition would give up. Neither question writes to the disk.
#pragma once

#include <cstdint>
#include <string>

#include "disk/uPartitionInfo.h"
#include "platform/Result.h"

namespace vk {

// What a read-only check of a file system found.
struct TVolumeVerdict {
  bool Clean = false;
  // The checker's own lines when it found something to repair, for the user's error text.
  std::string Findings;
};

// Checks the file system of the partition without repairing anything. Linux: fsck.fat -n,
// fsck.exfat -n or ntfsfix -n on the partition's own device (for an image disk a loop device over
// exactly the partition, which needs root rights); every mount of the partition goes first, as
// for the repairing check. Windows: "CHKDSK X:" without /F on the partition's drive letter.
// Where the system's checker cannot reach the partition (no drive letter on Windows, an image
// disk without root rights on Linux) a FAT16/FAT32 partition is checked by CheckFatReadOnly.
// Answers the verdict; fails, with a text naming what is missing, when no check can be made (no
// checker installed, a partition of another file system that the system's checker cannot reach,
// a file system no checker knows). The disk that runs the system or the program is refused.
Result<TVolumeVerdict> CheckVolumeReadOnly(const TPartitionInfo& entry);

// Checks the FAT16/FAT32 file system of the partition with the program's own reader, through
// the disk itself: no drive letter, mount or loop device is needed, and nothing is written. The
// findings name the files and folders concerned. Fails with kErrNotSupported when the partition
// holds no FAT16/FAT32 file system, and with the disk's error when it cannot be read.
Result<TVolumeVerdict> CheckFatReadOnly(const TPartitionInfo& entry);

// The benign lines of fsck.fat's read-only run on a stick this program made: its volume label is
// kept in code page 936, as Chinese Windows keeps it, which dosfstools does not accept for labels
// and reports. True when `line` says nothing but that (or is one of the checker's frame lines).
bool IsBenignFatCheckLine(const std::string& line);

// Error codes of CheckFatShrink beyond the usual ones: the file system is not one the partition
// tool resizes, and files occupy the clusters to be given up.
inline constexpr uint32_t kErrShrinkNotFat = 0x20000001u;
inline constexpr uint32_t kErrShrinkOccupied = 0x20000002u;

// Whether the FAT16/FAT32 file system of the partition can be cut down to `newSectors` sectors
// (512 bytes, from the partition's start) in place, as the partition tool's resize does it: its
// type must stay what it is, and every cluster beyond the new end must be free. `entry.Length`
// is the partition's size now. Ok when the shrink can be made; kErrShrinkNotFat when the
// partition holds no FAT16/FAT32 file system or would change its type; kErrShrinkOccupied when a
// cluster to be given up is in use; another error when the disk cannot be read.
Status CheckFatShrink(const TPartitionInfo& entry, uint64_t newSectors);

}  // namespace vk
