// The layout planner: where every structure and every file's data lies in the image
// (docs/oscdimg.md, "Image layout"). The plan is complete before a byte is written, so the
// image's size is known and checked first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SourceTree.h"
#include "platform/Result.h"

namespace vk::iso {

// One El Torito boot image as the catalogue describes it.
struct BootImage {
  uint8_t platform = 0;      // 0 BIOS, 0xEF UEFI
  std::string path;
  uint64_t size = 0;
  uint16_t loadCount = 0;    // 512-byte sectors the firmware loads (see ElTorito.h)
  uint32_t sector = 0;
};

struct ImagePlan {
  bool udf = false;
  // ISO 9660 volume descriptors.
  uint32_t pvdSector = 16, bootRecordSector = 0, jolietSector = 0, terminatorSector = 0;
  // UDF: the volume recognition sequence, the volume descriptor sequences, the integrity
  // descriptor, the anchors and the partition that holds the UDF tree and all file data.
  uint32_t udfRecognitionSector = 0, udfMainVds = 32, udfReserveVds = 48, udfIntegrity = 64;
  uint32_t udfAnchor = 256, udfLastAnchor = 0;
  uint32_t udfPartitionStart = 0, udfPartitionBlocks = 0;
  uint64_t udfNextUniqueId = 16;  // ids 1-15 are reserved; the root has 0
  // ISO 9660 and Joliet path tables (both byte orders).
  uint32_t isoPathL = 0, isoPathM = 0, isoPathBytes = 0;
  uint32_t jolietPathL = 0, jolietPathM = 0, jolietPathBytes = 0;
  // El Torito.
  uint32_t catalogSector = 0;
  std::vector<BootImage> boot;
  // Folders in path-table order of each tree, all nodes in tree order, and the files whose data
  // is stored (in the order of the data area).
  std::vector<TreeNode*> isoDirs, jolietDirs, nodes, dataFiles;
  uint64_t dataBytes = 0;
  uint64_t totalSectors = 0;
};

// Plans the image for the named tree. `boot` comes with path, platform, size and load count.
// Errors: the image would exceed what the formats can address.
Result<ImagePlan> PlanImage(TreeNode& root, std::vector<BootImage> boot, bool udf);

}  // namespace vk::iso
