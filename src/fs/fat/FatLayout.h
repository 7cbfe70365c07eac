// The geometry of a FAT16 or FAT32 file system: where its reserved sectors, tables, root folder
// and clusters lie. It is computed once when a file system is made and read back from the boot
// sector when one is opened; everything else in the FAT writer works from this record.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/Result.h"

namespace vk::bootmedia::fat {

constexpr uint32_t kSectorSize = 512;

enum class FatType { Fat16, Fat32 };
// What a caller asks for when making a file system. Auto takes FAT32 when the region is large
// enough for it and FAT16 otherwise.
enum class FatChoice { Fat16, Fat32, Auto };

// The cluster-count rules that decide a FAT's type for every reader: fewer than 4085 clusters is
// FAT12 (not written by this writer), fewer than 65525 is FAT16, the rest is FAT32.
constexpr uint32_t kMinFat16Clusters = 4085;
constexpr uint32_t kMinFat32Clusters = 65525;
constexpr uint32_t kMaxFat32Clusters = 0x0FFFFFF5u - 2;

struct FatLayout {
  FatType type = FatType::Fat16;
  uint32_t totalSectors = 0;
  uint32_t sectorsPerCluster = 1;
  uint32_t reservedSectors = 1;
  uint32_t fatCount = 2;
  uint32_t fatSectors = 0;        // sectors of one FAT
  uint32_t rootEntries = 0;       // FAT16: entries of the fixed root folder; FAT32: 0
  uint32_t rootCluster = 0;       // FAT32: first cluster of the root folder; FAT16: 0
  uint32_t clusterCount = 0;      // data clusters, numbered 2 .. clusterCount+1
  uint32_t hiddenSectors = 0;
  uint16_t sectorsPerTrack = 63;
  uint16_t heads = 255;
  uint32_t volumeId = 0;
  std::array<char, 11> label{};   // space-padded

  uint32_t clusterBytes() const { return sectorsPerCluster * kSectorSize; }
  uint32_t fatStart() const { return reservedSectors; }
  uint32_t rootDirStart() const { return reservedSectors + fatCount * fatSectors; }
  uint32_t rootDirSectors() const { return (rootEntries * 32 + kSectorSize - 1) / kSectorSize; }
  uint32_t dataStart() const { return rootDirStart() + rootDirSectors(); }
  // First sector (relative to the file system) of cluster `c` (c >= 2).
  uint64_t ClusterSector(uint32_t c) const {
    return dataStart() + uint64_t(c - 2) * sectorsPerCluster;
  }
};

struct LayoutRequest {
  uint64_t totalSectors = 0;
  FatChoice type = FatChoice::Auto;
  uint32_t hiddenSectors = 0;
  uint16_t sectorsPerTrack = 63;
  uint16_t heads = 255;
  uint32_t volumeId = 0;
  std::string label;  // ASCII, at most 11 characters; empty means "NO NAME"
};

// Chooses cluster size and table sizes for a region of the requested size so that the cluster
// count obeys the rules of the requested type. Fails when the region is too small or too large
// for the type, or the label is not plain ASCII of at most 11 characters.
Result<FatLayout> PlanLayout(const LayoutRequest& request);

// The boot sector (sector 0) of the layout, with the 0x55AA signature. A boot attempt from the
// volume itself asks the firmware for the next boot device rather than hanging.
std::array<uint8_t, kSectorSize> EncodeBootSector(const FatLayout& layout);
// The FAT32 information sector with the free cluster count and the next-free hint.
std::array<uint8_t, kSectorSize> EncodeInfoSector(uint32_t freeClusters, uint32_t nextFree);

// Reads a boot sector back into a layout. Fails for anything that is not a FAT16 or FAT32 boot
// sector with 512-byte sectors that fits into `regionSectors`.
Result<FatLayout> DecodeBootSector(const uint8_t* sector, uint64_t regionSectors);

}  // namespace vk::bootmedia::fat
