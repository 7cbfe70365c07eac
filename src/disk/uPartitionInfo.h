// One partition of a physical disk as the program sees it: where it lies, how the user and the
// external partition tools number it, and what is known of its volume.
#pragma once

#include <cstdint>
#include <string>

#include "disk/uPartitionLayout.h"

namespace vk {

struct TPartitionInfo {
  int32_t DiskNumber = -1;     // physical drive number
  int32_t Index = -1;          // 0-based position on the disk, in order of starting offset
  int32_t VolumeIndex = 0;     // 1-based number among the visible partitions; 0 when hidden
  int32_t ToolNumber = 0;      // 1-based number as the partition tools count; 0 when uncounted
  std::string DriveLetter;     // "X:" or empty
  std::string VolumeLabel;
  std::string DeviceName;      // "\Device\HarddiskVolumeN" or empty
  uint32_t VolumeSerial = 0;
  uint64_t Start = 0;          // bytes
  uint64_t Length = 0;         // bytes
  uint8_t Visible = 1;         // 0 for Microsoft reserved and Windows recovery partitions of GPT
  uint8_t TempLetter = 0;      // 1 while DriveLetter is a temporary one
  uint64_t UsedBytes = 0;
  uint64_t FreeBytes = 0;
  uint64_t TotalBytes = 0;     // the volume's size; Length when the volume is not reachable
  uint8_t IsBoot = 0;          // MBR: boot indicator; GPT: EFI system partition
  uint32_t Style = psMbr;      // partition style; the disk inventory may replace it
  uint32_t LayoutStyle = psMbr;  // partition style as read
  uint8_t MbrType = 0;         // MBR type byte; 0 on GPT
  std::string FileSystem;
  TPartitionLayout Layout;     // the layout entry the partition was read from
};

}  // namespace vk
