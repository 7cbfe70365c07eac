// The two lists the main window fills after every disk scan: the USB page's device list (the
// sticks) and the local page's partition list (the lettered partitions of the fixed disks).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disk/uDiskInfo.h"
#include "disk/uPartitionInfo.h"

namespace vk::ui {

// "(hd1) E:,F: Vendor Product (7.5 GB)": the disk number, a blank and the drive letters joined
// by "," when there are any, the disk's name and its size.
std::string DeviceListLine(const TDiskInfo& disk, const std::vector<std::string>& letters);
// "C: | 本地磁盘 | NTFS | 可用空间：12.3 GB".
std::string PartitionListLine(const TPartitionInfo& partition);

struct TDeviceEntry {
  std::string text;
  TDiskRef disk;
  std::vector<TPartitionInfo> partitions;  // as the scan found them, for the stick check
};
struct TPartitionEntry {
  std::string text;
  TPartitionInfo partition;
};

struct TDeviceLists {
  std::vector<TDeviceEntry> devices;
  int selectedDevice = -1;    // the newly arrived stick, else the first; -1 when empty
  std::vector<TPartitionEntry> partitions;
  int selectedPartition = -1;  // the Windows drive's entry; -1 when it is not listed
  bool partitionsEnabled = true;
};

// Builds both lists from the inventory. `partitionsOf` gives a disk's partitions; `windowsDrive`
// is the system's drive ("C:"). Disks of size 0 are left out; only sticks that hold neither the
// system nor the program are offered as devices.
TDeviceLists FillDeviceLists(const std::vector<TDiskRef>& disks,
                             const std::vector<std::vector<TPartitionInfo>>& partitionsOf,
                             const std::string& windowsDrive, uint8_t peVersion);

}  // namespace vk::ui
