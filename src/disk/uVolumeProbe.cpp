/*
 * Recognizes a FAT, exFAT or NTFS volume from its raw bytes and reads out its label, serial number
 * and, on request, its total and free space. ProbeVolume reads the first 512 bytes and picks one
 * of three probes by signature. That probe turns boot-sector fields into byte offsets from the
 * volume's start and follows them through the caller's read function to the label and the
 * allocation map. The map is read only with `withSpace`, since it can be large. A failed read ends
 * the probe with that read's error, and no state outlives a call.
 */
#include "disk/uVolumeProbe.h"

#include <bit>
#include <cstring>
#include <vector>

#include "fs/fat/FatLayout.h"
#include "fs/fat/FatNames.h"
#include "platform/LittleEndian.h"
#include "platform/Strings.h"

namespace vk {

namespace {

namespace fat = bootmedia::fat;

// Folders and bitmaps larger than this are damage, not volumes anyone made; the limit keeps a
// crafted boot sector from making the probe read gigabytes.
constexpr uint64_t kMaxStructureBytes = 256u << 20;

using platform::Le16;
using platform::Le32;
using platform::Le64;

Error Damaged(const std::string& fs, const std::string& why) {
  return MakeError(kErrInvalidParameter, "the " + fs + " volume is damaged: " + why);
}

// `units` counts 16-bit units, not bytes, and no terminator is looked for, so the caller must make
// sure that 2 * units bytes are there.
std::string FromUtf16Le(const uint8_t* p, size_t units) {
  std::u16string text;
  for (size_t i = 0; i < units; ++i) text += char16_t(Le16(p + 2 * i));
  return fat::FromUtf16(text);
}

// Counts the clear bits among the first `bits` of a bitmap (bit 0 of byte 0 first).
uint64_t ClearBits(const std::vector<uint8_t>& bitmap, uint64_t bits) {
  // Set bits are counted and subtracted, so bits past the end of a short bitmap count as clear.
  // For 10 bits in the bytes FF 01, the whole byte gives 8 and the tail 1, which leaves 1 clear
  // bit.
  uint64_t set = 0;
  const uint64_t whole = bits / 8;
  for (uint64_t i = 0; i < whole && i < bitmap.size(); ++i) set += std::popcount(bitmap[i]);
  // The last, partly used byte is tested bit by bit, because its remaining bits stand for no
  // cluster.
  for (uint64_t b = whole * 8; b < bits; ++b)
    if (b / 8 < bitmap.size() && (bitmap[b / 8] >> (b % 8) & 1)) ++set;
  return bits > set ? bits - set : 0;
}

// ---- FAT ----

std::string TrimLabel(const char* bytes, size_t n) {
  // FAT pads the 11-byte label field with blanks; those at the end go, while blanks inside the
  // label stay.
  std::string label(bytes, n);
  while (!label.empty() && (label.back() == ' ' || label.back() == '\0')) label.pop_back();
  return label;
}

Result<TVolumeFacts> ProbeFat(const TVolumeReader& read, const uint8_t* boot, uint64_t length,
                              bool withSpace) {
  auto layout = fat::DecodeBootSector(boot, length / fat::kSectorSize);
  if (!layout) return layout.error();
  const fat::FatLayout& l = *layout;
  TVolumeFacts facts;
  facts.Info.FileSystem = l.type == fat::FatType::Fat32 ? "FAT32" : "FAT";
  facts.Info.Serial = l.volumeId;

  // The label Windows shows is the root folder's volume-label entry; the boot sector's copy is
  // only what the volume was made with. A root without such an entry has no label, whatever the
  // boot sector says ("NO NAME" included).
  std::vector<uint8_t> root;
  // FAT32 keeps its root folder in data clusters, the first of which is read here; the older types
  // have a fixed root area of rootDirSectors() sectors.
  if (l.type == fat::FatType::Fat32) {
    root.resize(l.clusterBytes());
    if (Status s = read(l.ClusterSector(l.rootCluster) * fat::kSectorSize, root.data(), root.size());
        !s)
      return s.error();
  } else {
    root.resize(size_t(l.rootDirSectors()) * fat::kSectorSize);
    if (Status s = read(uint64_t(l.rootDirStart()) * fat::kSectorSize, root.data(), root.size()); !s)
      return s.error();
  }
  for (size_t at = 0; at + 32 <= root.size(); at += 32) {
    const uint8_t* e = root.data() + at;
    // A first byte of zero marks the end of the folder; nothing after it is in use.
    if (e[0] == 0) break;
    // 0xE5 marks a deleted entry and attribute 0x0F a piece of a long name. The long-name pieces
    // must be passed over before the next test, because 0x0F also contains the volume-label bit
    // 0x08.
    if (e[0] == 0xE5 || e[11] == 0x0F) continue;
    if ((e[11] & 0x08) && !(e[11] & 0x10)) {
      facts.Info.Label = TrimLabel(reinterpret_cast<const char*>(e), 11);
      break;
    }
  }

  if (withSpace) {
    const bool fat32 = l.type == fat::FatType::Fat32;
    std::vector<uint8_t> table(size_t(l.clusterCount + 2) * (fat32 ? 4 : 2));
    if (Status s = read(uint64_t(l.fatStart()) * fat::kSectorSize, table.data(), table.size()); !s)
      return s.error();
    uint64_t free = 0;
    // The first two table entries belong to no cluster, so counting starts at 2 and the table has
    // clusterCount + 2 entries.
    for (uint32_t c = 2; c < l.clusterCount + 2; ++c) {
      // The top four bits of a FAT32 entry are reserved and are masked off, so 0xF0000000 still
      // counts as a free cluster.
      const uint32_t v = fat32 ? Le32(&table[size_t(c) * 4]) & 0x0FFFFFFFu : Le16(&table[size_t(c) * 2]);
      free += v == 0;
    }
    facts.TotalBytes = uint64_t(l.clusterCount) * l.clusterBytes();
    facts.FreeBytes = free * l.clusterBytes();
  }
  return facts;
}

// ---- exFAT ----

Result<TVolumeFacts> ProbeExFat(const TVolumeReader& read, const uint8_t* boot, uint64_t length,
                                bool withSpace) {
  // Both sizes are stored as powers of two: 9 and 3 mean 512-byte sectors and 4096-byte clusters.
  // The limits allow sectors of 512 to 4096 bytes and clusters up to 32 MiB, which also bounds the
  // buffer for one cluster below.
  const unsigned sectorShift = boot[108];
  const unsigned clusterShift = boot[109];
  if (sectorShift < 9 || sectorShift > 12 || sectorShift + clusterShift > 25)
    return Damaged("exFAT", "invalid sector or cluster size");
  const uint64_t sectorBytes = uint64_t(1) << sectorShift;
  const uint64_t clusterBytes = sectorBytes << clusterShift;
  const uint64_t fatOffset = uint64_t(Le32(boot + 80)) * sectorBytes;
  const uint64_t heapOffset = uint64_t(Le32(boot + 88)) * sectorBytes;
  const uint32_t clusterCount = Le32(boot + 92);
  const uint32_t rootCluster = Le32(boot + 96);
  // Clusters are numbered from 2 to clusterCount + 1. With the sizes limited above, the 64-bit sum
  // cannot overflow, and the last comparison is widened so that adding 2 does not wrap.
  if (heapOffset + uint64_t(clusterCount) * clusterBytes > length || rootCluster < 2 ||
      rootCluster >= uint64_t(clusterCount) + 2)
    return Damaged("exFAT", "the cluster heap lies outside the partition");

  TVolumeFacts facts;
  facts.Info.FileSystem = "exFAT";
  facts.Info.Serial = Le32(boot + 100);

  // Cluster 2 is the first one in the heap, so `c` must be at least 2; the numbers passed in come
  // from `chain`, which checks that.
  auto clusterAt = [&](uint32_t c) { return heapOffset + uint64_t(c - 2) * clusterBytes; };
  // A cluster chain through the table; folders and the bitmap are always chained there.
  auto chain = [&](uint32_t first, uint64_t maxBytes) -> Result<std::vector<uint32_t>> {
    std::vector<uint32_t> clusters;
    for (uint32_t c = first; c != 0xFFFFFFFFu;) {
      // The size limit also ends a chain that loops back on itself. With 4096-byte clusters and a
      // limit of 10000 bytes, three clusters are accepted and a fourth is an error.
      if (c < 2 || c >= uint64_t(clusterCount) + 2 || clusters.size() * clusterBytes >= maxBytes)
        return Damaged("exFAT", "a broken cluster chain");
      clusters.push_back(c);
      uint8_t next[4];
      // Each link is a 4-byte read of its own, so the reader must accept offsets and lengths that
      // are not whole sectors.
      if (Status s = read(fatOffset + uint64_t(c) * 4, next, 4); !s) return s.error();
      c = Le32(next);
    }
    return clusters;
  };

  auto rootClusters = chain(rootCluster, kMaxStructureBytes);
  if (!rootClusters) return rootClusters.error();
  uint32_t bitmapCluster = 0;
  uint64_t bitmapBytes = 0;
  std::vector<uint8_t> entries(clusterBytes);
  bool ended = false;
  for (uint32_t c : *rootClusters) {
    if (Status s = read(clusterAt(c), entries.data(), entries.size()); !s) return s.error();
    for (size_t at = 0; at + 32 <= entries.size(); at += 32) {
      const uint8_t* e = entries.data() + at;
      // Type 0 ends the whole folder, not just this cluster, hence the flag that also stops the
      // outer loop.
      if (e[0] == 0x00) {
        ended = true;
        break;
      }
      // Byte 1 holds the label's length in characters; the cap of 11 keeps the read within this
      // 32-byte entry.
      if (e[0] == 0x83) facts.Info.Label = FromUtf16Le(e + 2, std::min<size_t>(e[1], 11));
      // Type 0x81 describes an allocation bitmap; a clear lowest flag bit selects the first one,
      // where a volume may keep two. Its first cluster is at byte 20 and its length at byte 24.
      if (e[0] == 0x81 && bitmapCluster == 0 && !(e[1] & 1)) {
        bitmapCluster = Le32(e + 20);
        bitmapBytes = Le64(e + 24);
      }
    }
    if (ended) break;
  }

  if (withSpace) {
    // The bitmap needs one bit per cluster: 1000 clusters take at least 125 bytes, 1001 take 126.
    if (bitmapCluster == 0 || bitmapBytes * 8 < clusterCount || bitmapBytes > kMaxStructureBytes)
      return Damaged("exFAT", "no allocation bitmap");
    // The limit lets the chain run one cluster longer than the bitmap needs; the loop below stops
    // as soon as it has bitmapBytes.
    auto bitmapClusters = chain(bitmapCluster, bitmapBytes + clusterBytes);
    if (!bitmapClusters) return bitmapClusters.error();
    std::vector<uint8_t> bitmap;
    for (uint32_t c : *bitmapClusters) {
      const size_t take = size_t(std::min<uint64_t>(clusterBytes, bitmapBytes - bitmap.size()));
      if (take == 0) break;
      const size_t at = bitmap.size();
      bitmap.resize(at + take);
      if (Status s = read(clusterAt(c), bitmap.data() + at, take); !s) return s.error();
    }
    facts.TotalBytes = uint64_t(clusterCount) * clusterBytes;
    facts.FreeBytes = ClearBits(bitmap, clusterCount) * clusterBytes;
  }
  return facts;
}

// ---- NTFS ----

struct NtfsGeometry {
  // ProbeNtfs replaces all of these defaults with values from the boot sector before the first
  // record is read.
  uint64_t sectorBytes = 512;
  uint64_t clusterBytes = 4096;
  uint64_t totalClusters = 0;
  uint64_t mftOffset = 0;
  uint64_t recordBytes = 1024;
};

// Reads file record `number` of the master file table and undoes the update-sequence fix-ups
// that protect each sector's last two bytes. The first records lie in the table's first run,
// which the boot sector locates, so no run list is needed to reach them.
Result<std::vector<uint8_t>> ReadNtfsRecord(const TVolumeReader& read, const NtfsGeometry& g,
                                            uint32_t number) {
  std::vector<uint8_t> r(g.recordBytes);
  // ProbeNtfs has checked that the first 16 records lie inside the partition, which covers the two
  // it asks for.
  if (Status s = read(g.mftOffset + number * g.recordBytes, r.data(), r.size()); !s)
    return s.error();
  if (std::memcmp(r.data(), "FILE", 4) != 0) return Damaged("NTFS", "a file record is unreadable");
  // The update sequence is a check value followed by one saved word per 512-byte stride, so a
  // 1024-byte record has a count of 3. The test below keeps both the sequence and the strides
  // inside the record.
  const size_t usaOffset = Le16(&r[4]);
  const size_t usaCount = Le16(&r[6]);
  const size_t stride = 512;
  if (usaCount == 0 || usaOffset + usaCount * 2 > r.size() || (usaCount - 1) * stride > r.size())
    return Damaged("NTFS", "a file record has an invalid update sequence");
  for (size_t i = 1; i < usaCount; ++i) {
    // For a 1024-byte record these are bytes 510 and 1022. Each must hold the check value, which
    // shows that the strides were written together, before the saved bytes are put back.
    uint8_t* tail = &r[i * stride - 2];
    if (tail[0] != r[usaOffset] || tail[1] != r[usaOffset + 1])
      return Damaged("NTFS", "a file record was torn");
    tail[0] = r[usaOffset + 2 * i];
    tail[1] = r[usaOffset + 2 * i + 1];
  }
  return r;
}

// The first attribute of `type` in a file record: its offset, or 0 when there is none.
size_t FindNtfsAttribute(const std::vector<uint8_t>& r, uint32_t type) {
  size_t at = Le16(&r[20]);
  while (at + 16 <= r.size()) {
    const uint32_t t = Le32(&r[at]);
    const uint32_t len = Le32(&r[at + 4]);
    // A length under 16 is refused because a zero length would keep the loop in place forever.
    // Returning 0 for "none" is unambiguous, as a record starts with its own header.
    if (t == 0xFFFFFFFFu || len < 16 || at + len > r.size()) return 0;
    if (t == type) return at;
    at += len;
  }
  return 0;
}

// The clusters of a non-resident attribute's data, as (first cluster, count) runs.
Result<std::vector<std::pair<uint64_t, uint64_t>>> NtfsRuns(const std::vector<uint8_t>& r,
                                                            size_t attribute) {
  const uint32_t len = Le32(&r[attribute + 4]);
  size_t at = attribute + Le16(&r[attribute + 32]);
  const size_t end = attribute + len;
  std::vector<std::pair<uint64_t, uint64_t>> runs;
  int64_t lcn = 0;
  while (at < end && r[at] != 0) {
    // The low half of the header byte gives the size of the count, the high half that of the
    // offset. Bytes 21 08 00 01 mean 8 clusters at 256; a following 11 04 F0 means 4 clusters at
    // 256 - 16 = 240.
    const unsigned countSize = r[at] & 0x0F, offsetSize = r[at] >> 4;
    if (countSize == 0 || countSize > 8 || offsetSize > 8 || at + 1 + countSize + offsetSize > end)
      return Damaged("NTFS", "an invalid run list");
    uint64_t count = 0;
    for (unsigned i = 0; i < countSize; ++i) count |= uint64_t(r[at + 1 + i]) << (8 * i);
    int64_t delta = 0;
    for (unsigned i = 0; i < offsetSize; ++i)
      delta |= int64_t(uint64_t(r[at + 1 + countSize + i]) << (8 * i));
    // Offsets are signed and relative to the previous run, so a set top bit is extended: F0
    // becomes 240 - 256 = -16. A full 8-byte offset already carries its sign, and shifting by 64
    // would be undefined.
    if (offsetSize > 0 && offsetSize < 8 && (r[at + countSize + offsetSize] & 0x80))
      delta -= int64_t(uint64_t(1) << (8 * offsetSize));
    at += 1 + countSize + offsetSize;
    if (offsetSize == 0) continue;  // a sparse run holds no clusters of the bitmap
    lcn += delta;
    runs.emplace_back(uint64_t(lcn), count);
  }
  return runs;
}

Result<TVolumeFacts> ProbeNtfs(const TVolumeReader& read, const uint8_t* boot, uint64_t length,
                               bool withSpace) {
  NtfsGeometry g;
  g.sectorBytes = Le16(boot + 11);
  uint64_t perCluster = boot[13];
  // Values above 0x80 are negative exponents: 0xF4 is 244, so a cluster has 2 to the power 12, or
  // 4096, sectors.
  if (perCluster > 0x80) {
    if (256 - perCluster > 16) return Damaged("NTFS", "invalid cluster size");
    perCluster = uint64_t(1) << (256 - perCluster);
  }
  // Zero has to be refused here, before totalSectors is divided by perCluster.
  if (g.sectorBytes < 256 || g.sectorBytes > 4096 || !std::has_single_bit(g.sectorBytes) ||
      perCluster == 0 || !std::has_single_bit(perCluster))
    return Damaged("NTFS", "invalid sector or cluster size");
  g.clusterBytes = g.sectorBytes * perCluster;
  const uint64_t totalSectors = Le64(boot + 40);
  g.totalClusters = totalSectors / perCluster;
  g.mftOffset = Le64(boot + 48) * g.clusterBytes;
  // Positive values count clusters per record, negative ones give a power of two in bytes: 0xF6 is
  // -10, a record of 1024 bytes.
  const int8_t perRecord = int8_t(boot[64]);
  if (perRecord < -16 || perRecord == 0) return Damaged("NTFS", "invalid file record size");
  g.recordBytes = perRecord < 0 ? uint64_t(1) << -perRecord : uint64_t(perRecord) * g.clusterBytes;
  if (totalSectors * g.sectorBytes > length || g.recordBytes < 512 || g.recordBytes > 65536 ||
      g.mftOffset + 16 * g.recordBytes > length)
    return Damaged("NTFS", "the volume does not fit its partition");

  TVolumeFacts facts;
  facts.Info.FileSystem = "NTFS";
  facts.Info.Serial = Le32(boot + 72);  // the low half of the 64-bit number, as Windows shows it

  // Record 3 is $Volume; its volume-name attribute (0x60) is the label.
  auto volume = ReadNtfsRecord(read, g, 3);
  if (!volume) return volume.error();
  // Byte 8 of an attribute is 0 when its value lies in the record itself, as needed here. Without
  // a usable name attribute the label stays empty and the probe goes on.
  if (size_t a = FindNtfsAttribute(*volume, 0x60); a != 0 && (*volume)[a + 8] == 0) {
    const uint32_t valueLength = Le32(&(*volume)[a + 16]);
    const size_t valueOffset = a + Le16(&(*volume)[a + 20]);
    if (valueOffset + valueLength <= volume->size())
      facts.Info.Label = FromUtf16Le(&(*volume)[valueOffset], valueLength / 2);
  }

  if (withSpace) {
    // Record 6 is $Bitmap: one bit per cluster, in the clusters of its data attribute (0x80).
    auto bitmapRecord = ReadNtfsRecord(read, g, 6);
    if (!bitmapRecord) return bitmapRecord.error();
    const size_t a = FindNtfsAttribute(*bitmapRecord, 0x80);
    // The bitmap's data must lie outside the record, since only such an attribute has the run list
    // that NtfsRuns decodes.
    if (a == 0 || (*bitmapRecord)[a + 8] != 1) return Damaged("NTFS", "no cluster bitmap");
    auto runs = NtfsRuns(*bitmapRecord, a);
    if (!runs) return runs.error();
    // Rounded up to whole bytes: 1001 clusters need 126.
    const uint64_t needed = (g.totalClusters + 7) / 8;
    if (needed > kMaxStructureBytes) return Damaged("NTFS", "the cluster bitmap is too large");
    std::vector<uint8_t> bitmap;
    for (const auto& [first, count] : *runs) {
      if (first + count > g.totalClusters) return Damaged("NTFS", "a run lies outside the volume");
      // Runs come in file order, so appending them rebuilds the bitmap; the last one is cut to
      // what is still needed. The subtraction cannot go below zero because the loop ends once
      // `needed` is reached.
      const uint64_t want = std::min<uint64_t>(count * g.clusterBytes, needed - bitmap.size());
      const size_t at = bitmap.size();
      bitmap.resize(at + size_t(want));
      if (Status s = read(first * g.clusterBytes, bitmap.data() + at, size_t(want)); !s)
        return s.error();
      if (bitmap.size() >= needed) break;
    }
    // ClearBits would count the missing bits as free clusters, so a short bitmap has to fail here.
    if (bitmap.size() < needed) return Damaged("NTFS", "the cluster bitmap is short");
    facts.TotalBytes = g.totalClusters * g.clusterBytes;
    facts.FreeBytes = ClearBits(bitmap, g.totalClusters) * g.clusterBytes;
  }
  return facts;
}

}  // namespace

Result<TVolumeFacts> ProbeVolume(const TVolumeReader& read, uint64_t length, bool withSpace) {
  uint8_t boot[512];
  if (length < sizeof boot)
    return MakeError(kErrInvalidParameter, "the partition is too small to hold a file system");
  if (Status s = read(0, boot, sizeof boot); !s) return s.error();
  // exFAT and NTFS carry their names at byte 3, so they are told apart before the FAT test.
  if (std::memcmp(boot + 3, "EXFAT   ", 8) == 0) return ProbeExFat(read, boot, length, withSpace);
  if (std::memcmp(boot + 3, "NTFS    ", 8) == 0) return ProbeNtfs(read, boot, length, withSpace);
  // FAT has no fixed name at byte 3, so several signs must agree: the 55 AA end mark, 512-byte
  // sectors, and a type text at byte 54 or, for FAT32, at byte 82.
  if (boot[510] == 0x55 && boot[511] == 0xAA && Le16(boot + 11) == 512 &&
      (std::memcmp(boot + 54, "FAT", 3) == 0 || std::memcmp(boot + 82, "FAT32", 5) == 0))
    return ProbeFat(read, boot, length, withSpace);
  // An unrecognized volume gets an error code of its own, apart from the one Damaged returns for a
  // recognized but inconsistent volume.
  return MakeError(kErrNotSupported,
                   "the partition holds no FAT, exFAT or NTFS file system that this program can read");
}

}  // namespace vk
