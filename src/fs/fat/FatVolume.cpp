// Making and opening FAT file systems, and the allocation tables.
#include "fs/fat/FatVolume.h"

#include <algorithm>
#include <cstring>

#include "fs/fat/FatEntryFormat.h"

namespace vk::bootmedia::fat {

namespace {

// Zeros are written in pieces of at most 1 MiB, so memory use does not grow with the size of the
// tables.
constexpr size_t kZeroChunk = 1 << 20;

// Writes zeros over `sectors` sectors starting at `sector` of the region at `offset`.
Status WriteZeros(platform::PhysicalDisk& disk, uint64_t offset, uint64_t sector, uint64_t sectors) {
  std::vector<uint8_t> zeros(kZeroChunk, 0);
  uint64_t at = offset + sector * kSectorSize;
  uint64_t left = sectors * kSectorSize;
  while (left > 0) {
    size_t n = size_t(std::min<uint64_t>(left, zeros.size()));
    if (Status s = disk.Write(at, zeros.data(), n); !s) return s;
    at += n;
    left -= n;
  }
  return Status::Ok();
}

}  // namespace

Result<FatLayout> FatVolume::Format(platform::PhysicalDisk& disk, uint64_t offset, uint64_t length,
                                    LayoutRequest request) {
  // A partial sector at the end of the region is left unused.
  request.totalSectors = length / kSectorSize;
  auto planned = PlanLayout(request);
  if (!planned) return planned.error();
  const FatLayout& l = *planned;

  // Reserved sectors, tables and (FAT16) the fixed root folder start out as zeros.
  if (Status s = WriteZeros(disk, offset, 0, l.dataStart()); !s) return s.error();

  // The first table sector carries the entries that are in use from the start. On FAT16 the bytes
  // F8 FF FF FF make entry 0 0xFFF8 and entry 1 0xFFFF; the low byte repeats the media byte of the
  // boot sector.
  std::vector<uint8_t> head(kSectorSize, 0);
  if (l.type == FatType::Fat16) {
    Put32(head.data(), 0xFFFFFFF8u);  // media entry and the end-of-chain entry of cluster 1
  } else {
    Put32(head.data(), 0x0FFFFFF8u);
    Put32(head.data() + 4, 0x0FFFFFFFu);
    Put32(head.data() + 8, 0x0FFFFFFFu);  // the root folder: one cluster, end of chain
  }
  for (uint32_t copy = 0; copy < l.fatCount; ++copy) {
    uint64_t at = offset + uint64_t(l.fatStart() + copy * l.fatSectors) * kSectorSize;
    if (Status s = disk.Write(at, head.data(), head.size()); !s) return s.error();
  }

  auto boot = EncodeBootSector(l);
  if (Status s = disk.Write(offset, boot.data(), boot.size()); !s) return s.error();
  if (l.type == FatType::Fat32) {
    // The root folder of FAT32 lies in the data area, which the first zeroing did not reach. Old
    // contents left there would be read as folder entries.
    if (Status s = WriteZeros(disk, offset, l.ClusterSector(l.rootCluster), l.sectorsPerCluster); !s)
      return s.error();
    // The root folder already occupies cluster 2, so one cluster fewer is free and the search may
    // start at 3.
    auto info = EncodeInfoSector(l.clusterCount - 1, 3);
    // The backup copies at sectors 6 and 7 are what repair tools compare the originals with.
    for (uint64_t sector : {uint64_t(1), uint64_t(7)})
      if (Status s = disk.Write(offset + sector * kSectorSize, info.data(), info.size()); !s)
        return s.error();
    if (Status s = disk.Write(offset + 6 * kSectorSize, boot.data(), boot.size()); !s)
      return s.error();
  }
  if (l.label[0] != ' ' && std::string(l.label.data(), 11) != "NO NAME    ") {
    // The label is also kept as an entry of the root folder, where the readers look for it.
    uint8_t entry[32] = {};
    std::memcpy(entry, l.label.data(), 11);
    // Attribute 0x08 marks the entry as the volume label and not a file. Only these 32 bytes are
    // written, as the sector around them is already zero.
    entry[11] = 0x08;
    uint64_t sector = l.type == FatType::Fat16 ? l.rootDirStart() : l.ClusterSector(l.rootCluster);
    if (Status s = disk.Write(offset + sector * kSectorSize, entry, sizeof entry); !s)
      return s.error();
  }
  if (Status s = disk.Flush(); !s) return s.error();
  return l;
}

Result<std::unique_ptr<FatVolume>> FatVolume::Open(platform::PhysicalDisk& disk, uint64_t offset,
                                                   uint64_t length) {
  std::vector<uint8_t> boot(kSectorSize);
  if (Status s = disk.Read(offset, boot.data(), boot.size()); !s) return s.error();
  // The layout is checked against the region before the table is loaded, since LoadTable sizes its
  // buffer and its read from it.
  auto layout = DecodeBootSector(boot.data(), length / kSectorSize);
  if (!layout) return layout.error();
  std::unique_ptr<FatVolume> volume(new FatVolume(disk, offset, *layout));
  if (Status s = volume->LoadTable(); !s) return s.error();
  return volume;
}

Status FatVolume::LoadTable() {
  // Only the part of the table that describes clusters is kept; the rest of the last sector
  // stays as it is on disk.
  uint64_t bytes = uint64_t(layout_.clusterCount + 2) * (layout_.type == FatType::Fat32 ? 4 : 2);
  bytes = (bytes + kSectorSize - 1) / kSectorSize * kSectorSize;
  table_.assign(size_t(bytes), 0);
  dirty_.assign(table_.size() / kSectorSize, false);
  // Only the first table copy is read; Flush writes changes to each copy.
  return ReadSectors(layout_.fatStart(), table_.data(), table_.size());
}

// The index is not checked here, so callers must keep c at or below clusterCount + 1, as Chain and
// Allocate do.
uint32_t FatVolume::Entry(uint32_t c) const {
  const uint8_t* p = table_.data();
  if (layout_.type == FatType::Fat16) return uint32_t(p[2 * c]) | uint32_t(p[2 * c + 1]) << 8;
  size_t i = size_t(c) * 4;
  uint32_t v = uint32_t(p[i]) | uint32_t(p[i + 1]) << 8 | uint32_t(p[i + 2]) << 16 |
               uint32_t(p[i + 3]) << 24;
  return v & 0x0FFFFFFFu;
}

void FatVolume::SetEntry(uint32_t c, uint32_t v) {
  uint8_t* p = table_.data();
  size_t i;
  if (layout_.type == FatType::Fat16) {
    i = size_t(c) * 2;
    p[i] = uint8_t(v);
    p[i + 1] = uint8_t(v >> 8);
  } else {
    // The top four bits of a FAT32 entry are reserved and keep their value.
    i = size_t(c) * 4;
    uint32_t keep = uint32_t(p[i + 3] & 0xF0) << 24;
    Put32(p + i, keep | (v & 0x0FFFFFFFu));
  }
  // Entries of 2 or 4 bytes never cross a sector boundary, so one flag is enough. FAT32 cluster
  // 300 lies at byte 1200, in table sector 2. The change stays in memory until Flush.
  dirty_[i / kSectorSize] = true;
}

bool FatVolume::IsEnd(uint32_t v) const {
  // A range of values ends a chain, not just the one that EndMark supplies, because other writers
  // may use a different one.
  return layout_.type == FatType::Fat16 ? v >= 0xFFF8 : v >= 0x0FFFFFF8u;
}

uint32_t FatVolume::EndMark() const {
  return layout_.type == FatType::Fat16 ? 0xFFFF : 0x0FFFFFFFu;
}

Result<std::vector<uint32_t>> FatVolume::Chain(uint32_t first) const {
  std::vector<uint32_t> chain;
  uint32_t c = first;
  const uint32_t last = layout_.clusterCount + 1;
  while (true) {
    // The size test ends a chain that loops, since no valid chain is longer than the number of
    // clusters. A link to a free entry reads as 0 and fails the range test, as does a first
    // cluster of 0.
    if (c < 2 || c > last || chain.size() > layout_.clusterCount)
      return MakeError(kErrInvalidParameter, "damaged cluster chain in the FAT file system");
    chain.push_back(c);
    uint32_t next = Entry(c);
    if (IsEnd(next)) return chain;
    c = next;
  }
}

// Clusters are gathered first and linked only once there are enough, so a failed request leaves
// the table unchanged. The contents of the clusters on disk are not cleared.
Result<std::vector<uint32_t>> FatVolume::Allocate(uint32_t count) {
  std::vector<uint32_t> got;
  if (count == 0) return got;
  const uint32_t last = layout_.clusterCount + 1;
  uint32_t c = std::clamp<uint32_t>(nextFree_, 2, last);
  // Starts at the hint and wraps from the last cluster to 2; counting the steps visits each
  // cluster at most once.
  for (uint32_t seen = 0; seen < layout_.clusterCount && got.size() < count; ++seen) {
    if (Entry(c) == 0) got.push_back(c);
    c = c == last ? 2 : c + 1;
  }
  if (got.size() < count)
    return MakeError(kErrInvalidParameter, "not enough free space in the FAT file system");
  // For clusters 5, 6 and 9 this stores 6 in entry 5 and 9 in entry 6; entry 9 then gets the end
  // mark.
  for (size_t i = 0; i + 1 < got.size(); ++i) SetEntry(got[i], got[i + 1]);
  SetEntry(got.back(), EndMark());
  nextFree_ = got.back() == last ? 2 : got.back() + 1;
  return got;
}

void FatVolume::FreeChain(uint32_t first) {
  // The whole chain is collected before an entry is cleared, because clearing one removes the link
  // to the next.
  auto chain = Chain(first);
  if (!chain) return;  // a damaged chain is left alone rather than freeing foreign clusters
  for (uint32_t c : *chain) SetEntry(c, 0);
}

uint64_t FatVolume::FreeBytes() const {
  uint64_t free = 0;
  // Counts zero entries across the whole table, so the cost grows with the volume and the result
  // includes changes not yet flushed.
  for (uint32_t c = 2; c < layout_.clusterCount + 2; ++c) free += Entry(c) == 0;
  return free * layout_.clusterBytes();
}

Status FatVolume::ReadSectors(uint64_t sector, void* buffer, size_t bytes) {
  return disk_.Read(offset_ + sector * kSectorSize, buffer, bytes);
}

Status FatVolume::WriteSectors(uint64_t sector, const void* buffer, size_t bytes) {
  return disk_.Write(offset_ + sector * kSectorSize, buffer, bytes);
}

// This goes to the disk at once, unlike table changes, which wait for Flush.
Status FatVolume::ZeroCluster(uint32_t cluster) {
  std::vector<uint8_t> zeros(layout_.clusterBytes(), 0);
  return WriteSectors(layout_.ClusterSector(cluster), zeros.data(), zeros.size());
}

Status FatVolume::Flush() {
  for (size_t i = 0; i < dirty_.size(); ++i) {
    if (!dirty_[i]) continue;
    // Runs of changed sectors go out in one write per table copy.
    size_t j = i;
    while (j < dirty_.size() && dirty_[j]) ++j;
    // With sectors 3, 4 and 7 changed, one run covers 3 and 4 and another covers 7, each written
    // once per copy.
    for (uint32_t copy = 0; copy < layout_.fatCount; ++copy) {
      uint64_t sector = layout_.fatStart() + uint64_t(copy) * layout_.fatSectors + i;
      if (Status s = WriteSectors(sector, table_.data() + i * kSectorSize, (j - i) * kSectorSize); !s)
        return s;
    }
    // The flags are cleared only after every copy has been written, so a run that failed is tried
    // again by the next Flush.
    std::fill(dirty_.begin() + long(i), dirty_.begin() + long(j), false);
    i = j;
  }
  if (layout_.type == FatType::Fat32) {
    // The free count is taken from the table in memory, so it matches the entries just written.
    auto info = EncodeInfoSector(uint32_t(FreeBytes() / layout_.clusterBytes()), nextFree_);
    for (uint64_t sector : {uint64_t(1), uint64_t(7)})
      if (Status s = WriteSectors(sector, info.data(), info.size()); !s) return s;
  }
  // The disk is flushed last, so that the table and information sectors written above are covered
  // by it.
  return disk_.Flush();
}

// Both slashes separate, and empty parts are dropped, so "/EFI//BOOT\" gives "EFI" and "BOOT". The
// parts "." and ".." are kept as ordinary names.
std::vector<std::string> SplitFatPath(std::string_view path) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!cur.empty()) parts.push_back(std::move(cur));
      // A moved-from string has no guaranteed content, so it is emptied before the next part is
      // collected.
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(std::move(cur));
  return parts;
}

}  // namespace vk::bootmedia::fat
