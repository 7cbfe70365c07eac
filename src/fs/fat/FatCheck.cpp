// The read-only FAT check: one pass over the folders that follows every chain and marks its
// clusters, then one pass over the table for clusters that nothing marked.
#include "fs/fat/FatCheck.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include "fs/fat/FatEntryFormat.h"
#include "fs/fat/FatLayout.h"
#include "fs/fat/FatNames.h"

namespace vk::bootmedia::fat {

namespace {

// Table copies are compared in pieces of this size, so that a large table is not held twice.
constexpr size_t kCompareChunk = 4 << 20;

// A folder still to be read: where its entries come from and what its own entries must say.
struct PendingFolder {
  std::string path;       // "/" for the root
  uint32_t cluster = 0;   // first cluster; 0 for the fixed FAT16 root
  uint32_t parent = 0;    // the first cluster its ".." entry names (0: the root)
  std::vector<uint32_t> clusters;
};

class Checker {
 public:
  Checker(platform::PhysicalDisk& disk, uint64_t offset, const FatLayout& layout)
      : disk_(disk), offset_(offset), l_(layout), used_(size_t{layout.clusterCount} + 2, 0) {}

  Result<FatCheckReport> Run() {
    if (Status s = LoadTable(); !s) return s.error();
    if (Status s = CompareCopies(); !s) return s.error();

    PendingFolder root;
    root.path = "/";
    if (l_.type == FatType::Fat32) {
      root.cluster = l_.rootCluster;
      root.clusters = Chain(l_.rootCluster, "/", nullptr);
    }
    std::deque<PendingFolder> pending;
    pending.push_back(std::move(root));
    while (!pending.empty()) {
      PendingFolder folder = std::move(pending.front());
      pending.pop_front();
      if (Status s = ReadFolder(folder, pending); !s) return s.error();
    }
    CountLost();

    if (extraFindings_ > 0)
      report_.findings.push_back("… and " + std::to_string(extraFindings_) + " further findings");
    for (uint8_t mark : used_) report_.usedClusters += mark;
    return std::move(report_);
  }

 private:
  void Find(std::string text) {
    if (report_.findings.size() < kMaxListedFindings)
      report_.findings.push_back(std::move(text));
    else
      ++extraFindings_;
  }

  bool IsFat32() const { return l_.type == FatType::Fat32; }
  uint32_t Entry(uint32_t c) const {
    return IsFat32() ? Get32(&table_[size_t{c} * 4]) & 0x0FFFFFFFu : Get16(&table_[size_t{c} * 2]);
  }
  bool IsEnd(uint32_t v) const { return v >= (IsFat32() ? 0x0FFFFFF8u : 0xFFF8u); }
  bool IsBad(uint32_t v) const { return v == (IsFat32() ? 0x0FFFFFF7u : 0xFFF7u); }
  bool InRange(uint32_t c) const { return c >= 2 && c < l_.clusterCount + 2; }

  Status LoadTable() {
    table_.resize(size_t{l_.fatSectors} * kSectorSize);
    return disk_.Read(offset_ + uint64_t{l_.fatStart()} * kSectorSize, table_.data(),
                      table_.size());
  }

  // Every further copy must hold the same entries as the first: a reader that takes another
  // copy would see other files.
  Status CompareCopies() {
    std::vector<uint8_t> piece;
    for (uint32_t copy = 1; copy < l_.fatCount; ++copy) {
      const uint64_t start = offset_ + uint64_t{l_.fatStart() + copy * l_.fatSectors} * kSectorSize;
      for (size_t at = 0; at < table_.size(); at += kCompareChunk) {
        const size_t n = std::min(kCompareChunk, table_.size() - at);
        piece.resize(n);
        if (Status s = disk_.Read(start + at, piece.data(), n); !s) return s;
        if (std::memcmp(piece.data(), table_.data() + at, n) != 0) {
          Find("copy " + std::to_string(copy + 1) + " of the allocation table differs from the first");
          break;
        }
      }
    }
    return Status::Ok();
  }

  // Follows the chain from `first`, marking its clusters, and answers them. Stops at the first
  // fault, which becomes a finding about `path`. `size`, when given, is the file's size in bytes
  // that the chain must hold.
  std::vector<uint32_t> Chain(uint32_t first, const std::string& path, const uint64_t* size) {
    std::vector<uint32_t> clusters;
    if (!InRange(first)) {
      Find(path + ": its first cluster " + std::to_string(first) + " lies outside the file system");
      return clusters;
    }
    for (uint32_t c = first;;) {
      if (used_[c]) {
        Find(path + ": cluster " + std::to_string(c) +
             " of its chain also belongs to another file or folder, or to its own chain");
        return clusters;
      }
      used_[c] = 1;
      clusters.push_back(c);
      const uint32_t next = Entry(c);
      if (IsEnd(next)) break;
      if (next == 0) {
        Find(path + ": cluster " + std::to_string(c) + " of its chain is marked free");
        break;
      }
      if (IsBad(next)) {
        Find(path + ": cluster " + std::to_string(c) + " of its chain is marked bad");
        break;
      }
      if (!InRange(next)) {
        Find(path + ": its chain leaves the file system after cluster " + std::to_string(c));
        break;
      }
      // A folder may not grow beyond what readers accept; its chain is cut here.
      if (!size && (clusters.size() + 1) * l_.clusterBytes() / 32 > kMaxFolderEntries) {
        Find(path + ": the folder is larger than a FAT folder may be");
        break;
      }
      c = next;
    }
    if (size) {
      const uint64_t needed = (*size + l_.clusterBytes() - 1) / l_.clusterBytes();
      const uint64_t held = clusters.size();
      if (held < needed) {
        Find(path + ": its size is " + std::to_string(*size) + " bytes, but its clusters hold only " +
             std::to_string(held * l_.clusterBytes()));
      } else if (held > needed) {
        Find(path + ": it holds " + std::to_string(held) + " clusters, more than its size of " +
             std::to_string(*size) + " bytes needs");
      }
    }
    return clusters;
  }

  Status ReadFolderBytes(const PendingFolder& folder, std::vector<uint8_t>& bytes) {
    if (folder.cluster == 0) {
      bytes.resize(size_t{l_.rootDirSectors()} * kSectorSize);
      return disk_.Read(offset_ + uint64_t{l_.rootDirStart()} * kSectorSize, bytes.data(),
                        bytes.size());
    }
    bytes.resize(folder.clusters.size() * l_.clusterBytes());
    for (size_t i = 0; i < folder.clusters.size(); ++i) {
      if (Status s = disk_.Read(offset_ + l_.ClusterSector(folder.clusters[i]) * kSectorSize,
                                bytes.data() + i * l_.clusterBytes(), l_.clusterBytes());
          !s)
        return s;
    }
    return Status::Ok();
  }

  Status ReadFolder(const PendingFolder& folder, std::deque<PendingFolder>& pending) {
    std::vector<uint8_t> bytes;
    if (Status s = ReadFolderBytes(folder, bytes); !s) return s;
    const bool isRoot = folder.path == "/";
    const std::string prefix = isRoot ? "/" : folder.path + "/";
    LongNameCollector longName;
    bool sawDot = false, sawDotDot = false;
    for (size_t i = 0; i + 32 <= bytes.size(); i += 32) {
      const uint8_t* e = bytes.data() + i;
      if (e[0] == 0x00) break;  // nothing follows the end marker
      if (e[0] == 0xE5) {
        longName.Reset();
        continue;
      }
      if ((e[11] & 0x3F) == kAttrLong) {
        longName.Add(e);
        continue;
      }
      ShortName11 shortName;
      std::memcpy(shortName.data(), e, 11);
      const auto name = longName.Take(ShortNameChecksum(shortName));
      longName.Reset();
      const uint8_t attributes = e[11];
      if (attributes & kAttrVolume) continue;  // the label, and nothing to follow
      const uint32_t cluster = Get16(e + 26) | (IsFat32() ? Get16(e + 20) << 16 : 0);
      const std::string raw(reinterpret_cast<const char*>(e), 11);
      if (raw == ".          " || raw == "..         ") {
        const bool dot = raw[1] == ' ';
        const std::string what = dot ? "\".\"" : "\"..\"";
        if (isRoot) {
          Find("/: the root folder holds a " + what + " entry");
          continue;
        }
        (dot ? sawDot : sawDotDot) = true;
        const uint32_t expected = dot ? folder.cluster : folder.parent;
        // Some writers let ".." of a FAT32 folder in the root name the root's cluster.
        const bool fine = cluster == expected ||
                          (!dot && expected == 0 && IsFat32() && cluster == l_.rootCluster);
        if (!fine)
          Find(folder.path + ": its " + what + " entry names cluster " + std::to_string(cluster) +
               " instead of " + std::to_string(expected));
        continue;
      }
      const std::string path = prefix + (name ? *name : ShortNameText(shortName, e[12]));
      if (attributes & kAttrDir) {
        ++report_.folders;
        if (cluster == 0) {
          Find(path + ": the folder has no clusters");
          continue;
        }
        PendingFolder sub;
        sub.path = path;
        sub.cluster = cluster;
        sub.parent = isRoot ? 0 : folder.cluster;
        sub.clusters = Chain(cluster, path, nullptr);
        // A folder whose first cluster belongs to something else (or lies outside) is not read
        // as a folder: its bytes are another file's, and reading them would report that content.
        if (!sub.clusters.empty()) pending.push_back(std::move(sub));
      } else {
        ++report_.files;
        const uint64_t size = Get32(e + 28);
        if (cluster == 0) {
          if (size != 0)
            Find(path + ": its size is " + std::to_string(size) + " bytes, but it has no clusters");
          continue;
        }
        // A file's clusters are only walked for the findings Chain records; no folder is read
        // from them.
        (void)Chain(cluster, path, &size);
      }
    }
    if (!isRoot && (!sawDot || !sawDotDot))
      Find(folder.path + ": the folder lacks its \".\" or \"..\" entry");
    return Status::Ok();
  }

  // Clusters the table marks in use that no chain reached: space lost to every file.
  void CountLost() {
    uint64_t lost = 0;
    for (uint32_t c = 2; c < l_.clusterCount + 2; ++c) {
      if (used_[c]) continue;
      const uint32_t v = Entry(c);
      if (v != 0 && !IsBad(v)) ++lost;
    }
    if (lost > 0)
      Find(std::to_string(lost) + (lost == 1 ? " cluster is marked in use but belongs"
                                             : " clusters are marked in use but belong") +
           " to no file or folder");
  }

  platform::PhysicalDisk& disk_;
  const uint64_t offset_;
  const FatLayout l_;
  std::vector<uint8_t> table_;
  std::vector<uint8_t> used_;
  FatCheckReport report_;
  size_t extraFindings_ = 0;
};

}  // namespace

Result<FatCheckReport> CheckFatVolume(platform::PhysicalDisk& disk, uint64_t offset,
                                      uint64_t length) {
  std::vector<uint8_t> boot(kSectorSize);
  if (Status s = disk.Read(offset, boot.data(), boot.size()); !s) return s.error();
  auto layout = DecodeBootSector(boot.data(), length / kSectorSize);
  if (!layout) return layout.error();
  return Checker(disk, offset, *layout).Run();
}

}  // namespace vk::bootmedia::fat
