// The portable half of the data partition's checks: the program's own FAT check, the shrink
// question, answered from the FAT itself, and the reading of fsck.fat's lines. The system checkers run in
// linux/DataPartitionCheck_linux.cpp and win32/DataPartitionCheck_win32.cpp.
#include "disk/uDataPartitionCheck.h"

#include <algorithm>
#include <vector>

#include "fs/fat/FatCheck.h"
#include "fs/fat/FatLayout.h"
#include "platform/PhysicalDisk.h"

namespace vk {

namespace {

namespace fat = bootmedia::fat;

// On-disk integers are stored low byte first and are put together byte by byte, so neither the
// alignment of p nor the byte order of the machine matters.
uint32_t Get16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) {
  // The top byte is widened before its shift because a promoted int would run into the sign bit;
  // F8 FF FF 0F gives 0x0FFFFFF8.
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

bool IsBenignFatCheckLine(const std::string& line) {
  return line.empty() || line.rfind("fsck.fat ", 0) == 0 ||
         line.find(" files, ") != std::string::npos || line == "Leaving filesystem unchanged." ||
         (line.rfind("Volume label '", 0) == 0 &&
          line.find("' stored in root directory is not valid.") != std::string::npos) ||
         line == "  Auto-removing label.";
}

Result<TVolumeVerdict> CheckFatReadOnly(const TPartitionInfo& entry) {
  auto disk = platform::PhysicalDisk::Open(entry.DiskNumber, platform::DiskAccess::Read);
  if (!disk) return disk.error();
  std::vector<uint8_t> boot(fat::kSectorSize);
  if (Status s = (*disk)->Read(entry.Start, boot.data(), boot.size()); !s) return s.error();
  // The decoded layout is dropped here; decoding only separates "not FAT" from damage, which the
  // check below reports as findings.
  if (!fat::DecodeBootSector(boot.data(), entry.Length / fat::kSectorSize))
    return MakeError(kErrNotSupported, "the data partition holds no FAT16 or FAT32 file system");
  auto report = fat::CheckFatVolume(**disk, entry.Start, entry.Length);
  if (!report) return report.error();
  TVolumeVerdict verdict;
  verdict.Clean = report->findings.empty();
  for (const std::string& line : report->findings) {
    // The separator goes between findings and not after the last, so "a" and "b" give "a\r\nb".
    if (!verdict.Findings.empty()) verdict.Findings += "\r\n";
    verdict.Findings += line;
  }
  return verdict;
}

Status CheckFatShrink(const TPartitionInfo& entry, uint64_t newSectors) {
  auto disk = platform::PhysicalDisk::Open(entry.DiskNumber, platform::DiskAccess::Read);
  if (!disk) return disk.error();
  std::vector<uint8_t> boot(fat::kSectorSize);
  if (Status s = (*disk)->Read(entry.Start, boot.data(), boot.size()); !s) return s;
  auto decoded = fat::DecodeBootSector(boot.data(), entry.Length / fat::kSectorSize);
  if (!decoded)
    return MakeError(kErrShrinkNotFat, "the data partition holds no FAT16 or FAT32 file system, "
                                       "and only those are shrunk in place");
  const fat::FatLayout& l = *decoded;
  const bool fat32 = l.type == fat::FatType::Fat32;
  // At least one whole cluster must fit behind the tables; this also keeps the subtraction below
  // from wrapping around.
  if (newSectors <= uint64_t{l.dataStart()} + l.sectorsPerCluster)
    return MakeError(kErrShrinkOccupied, "the data partition would keep no room for files");
  // The same cluster count the partition tool gives the file system at the new size.
  const uint64_t tableEntries = uint64_t{l.fatSectors} * fat::kSectorSize / (fat32 ? 4 : 2);
  uint64_t clusters = (newSectors - l.dataStart()) / l.sectorsPerCluster;
  // The tables keep their size, so they cap the count; their first two entries belong to no
  // cluster.
  clusters = std::min<uint64_t>(clusters, tableEntries - 2);
  const uint64_t minClusters = fat32 ? fat::kMinFat32Clusters : fat::kMinFat16Clusters;
  // The cluster count alone decides the FAT type, so FAT16 ends one cluster below the FAT32
  // minimum.
  const uint64_t maxClusters = fat32 ? fat::kMaxFat32Clusters : fat::kMinFat32Clusters - 1;
  if (clusters < minClusters || clusters > maxClusters)
    return MakeError(kErrShrinkNotFat, std::string("at the smaller size the file system would no "
                                                   "longer be ") +
                                           (fat32 ? "FAT32" : "FAT16"));
  const uint64_t oldCount = l.clusterCount;
  // Nothing is given up when the count does not fall, so the table need not be read.
  if (clusters >= oldCount) return Status::Ok();

  std::vector<uint8_t> table(size_t{l.fatSectors} * fat::kSectorSize);
  if (Status s = (*disk)->Read(entry.Start + uint64_t{l.fatStart()} * fat::kSectorSize,
                               table.data(), table.size());
      !s)
    return s;
  // Cluster numbers start at 2, so n clusters are numbered 2 to n + 1. With the data area at
  // sector 8192 and 8 sectors per cluster, a cut to 1008192 sectors keeps 125000 clusters; of
  // 250000 old ones, entries 125002 to 250001 must then be free.
  for (uint64_t c = clusters + 2; c < oldCount + 2; ++c) {
    // The top four bits of a FAT32 entry are reserved and may be set on a free cluster, so they
    // are masked off.
    const uint32_t value = fat32 ? Get32(&table[c * 4]) & 0x0FFFFFFFu : Get16(&table[c * 2]);
    // Only zero means free: chain links, end marks and bad-cluster marks all block the shrink, and
    // the first one found ends the search.
    if (value != 0) {
      return MakeError(kErrShrinkOccupied,
                       "cluster " + std::to_string(c) + " of the data partition, in the last " +
                           std::to_string((oldCount - clusters) * l.clusterBytes() / 1048576) +
                           " MiB that the EFI partition needs, is in use");
    }
  }
  return Status::Ok();
}

}  // namespace vk
