// What a volume says about itself in its own structures: the file system, label and serial
// number from the boot sector (and the root folder or the volume record), and the free space
// from the allocation tables or bitmaps. This is how volumes are described where the system
// has no volume information query for them: partitions of image disks on both systems, and
// partitions on Linux, mounted or not, with no rights beyond reading the device.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "disk/uVolumeAccess.h"
#include "platform/Result.h"

namespace vk {

// Reads `length` bytes at `offset` of the volume (offset 0 is the volume's first byte).
using TVolumeReader = std::function<Status(uint64_t offset, void* buffer, size_t length)>;

struct TVolumeFacts {
  TVolumeInformation Info;        // the Windows names: "FAT", "FAT32", "exFAT", "NTFS"
  std::optional<uint64_t> TotalBytes;  // clusters times cluster size, as Windows reports it
  std::optional<uint64_t> FreeBytes;   // free clusters times cluster size
};

// Identifies the FAT12/16/32, exFAT or NTFS file system in the `length` bytes the reader
// reaches, with its label and serial number. With `withSpace` the free space is counted too
// (FAT: the table; exFAT: the allocation bitmap; NTFS: the $Bitmap file), which reads more of
// the volume. Fails when the first sector holds none of these file systems, a structure is
// damaged, or reading fails.
Result<TVolumeFacts> ProbeVolume(const TVolumeReader& read, uint64_t length, bool withSpace);

}  // namespace vk
