// Folders, names and file contents of the FAT writer.
#include <algorithm>
#include <cstring>
#include <set>

#include "fs/fat/FatEntryFormat.h"
#include "fs/fat/FatVolume.h"
#include "platform/Clock.h"
#include "platform/Strings.h"

namespace vk::bootmedia::fat {

namespace {

// After a failed write the file system is still written back as far as it goes; the write's
// own failure is the one the caller learns.
constexpr const char* kFirstFailureReported = "the failure of the write itself is reported";

// 4 MiB, the most that AddFile and ReadChunks move in one request: with 32 KiB clusters, a run of
// up to 128 neighbours.
constexpr size_t kCopyChunk = 1 << 22;

// Date and time fields of an entry made now, in local time as FAT keeps them.
void StampNow(uint8_t* e) {
  platform::LocalDateTime t = platform::ToLocal(std::chrono::system_clock::now());
  // The year field has seven bits counting from 1980, so 2107 is its last value; without the clamp
  // a wrong clock would yield a meaningless date.
  int year = std::clamp(t.year, 1980, 2107);
  // 15 March 2024 becomes 44 << 9 | 3 << 5 | 15, which is 0x586F.
  uint32_t date = uint32_t((year - 1980) << 9 | t.month << 5 | t.day);
  // Five bits are left for the seconds, so they are kept in steps of two; byte 13 holds the
  // remainder in hundredths. For 31.25 s the field gets 15 and byte 13 gets 100 + 25 = 125.
  uint32_t time = uint32_t(t.hour << 11 | t.minute << 5 | t.second / 2);
  e[13] = uint8_t((t.second % 2) * 100 + t.millisecond / 10);
  Put16(e + 14, time);
  Put16(e + 16, date);
  Put16(e + 18, date);
  Put16(e + 22, time);
  Put16(e + 24, date);
}

// The cluster number lies in two separate halves. On FAT16 the upper one is written as zero, and
// Slots ignores it there.
void SetCluster(uint8_t* e, uint32_t cluster) {
  Put16(e + 20, cluster >> 16);
  Put16(e + 26, cluster & 0xFFFF);
}

bool SameName(std::string_view a, std::string_view b) { return EqualsNoCase(a, b); }

Error BadName(const std::string& name) {
  return MakeError(kErrInvalidParameter, "invalid name in the FAT file system: " + name);
}

}  // namespace

// Reads a whole folder into one contiguous buffer, so that entry i lies at i * 32 whichever
// cluster holds it. Cluster 0 stands for the fixed FAT16 root, which has no chain and leaves
// `clusters` empty.
Result<FatVolume::Folder> FatVolume::LoadFolder(uint32_t cluster) {
  Folder f;
  f.cluster = cluster;
  if (cluster == 0) {
    f.bytes.resize(size_t(layout_.rootEntries) * 32);
    if (Status s = ReadSectors(layout_.rootDirStart(), f.bytes.data(), f.bytes.size()); !s)
      return s.error();
    return f;
  }
  auto chain = Chain(cluster);
  if (!chain) return chain.error();
  // Checked before the buffer is sized, so a damaged table cannot demand a huge one. The limit is
  // 2 MiB of entries, or 512 clusters of 4 KiB.
  if (chain->size() * layout_.clusterBytes() / 32 > kMaxFolderEntries)
    return MakeError(kErrInvalidParameter, "a folder of the FAT file system is too large");
  f.clusters = std::move(chain).value();
  f.bytes.resize(f.clusters.size() * layout_.clusterBytes());
  for (size_t i = 0; i < f.clusters.size(); ++i) {
    if (Status s = ReadSectors(layout_.ClusterSector(f.clusters[i]),
                               f.bytes.data() + i * layout_.clusterBytes(), layout_.clusterBytes());
        !s)
      return s.error();
  }
  return f;
}

// Writes back every cluster of the folder, not just the changed ones, and relies on `bytes`
// covering exactly `clusters`, as LoadFolder and GrowFolder keep it. The allocation table is not
// written here: a caller that changed a chain must also call Flush.
Status FatVolume::StoreFolder(const Folder& f) {
  if (f.cluster == 0) return WriteSectors(layout_.rootDirStart(), f.bytes.data(), f.bytes.size());
  for (size_t i = 0; i < f.clusters.size(); ++i) {
    if (Status s = WriteSectors(layout_.ClusterSector(f.clusters[i]),
                                f.bytes.data() + i * layout_.clusterBytes(), layout_.clusterBytes());
        !s)
      return s;
  }
  return Status::Ok();
}

// Decodes the buffer into one slot per short entry, joined with the long-name entries before it.
// The volume label and the "." and ".." entries are included, so callers filter them. The indices
// in a slot hold only while the folder's entries stay as they are.
std::vector<FatVolume::Slot> FatVolume::Slots(const Folder& f) const {
  std::vector<Slot> out;
  LongNameCollector longName;
  size_t pendingFirst = 0;
  bool pending = false;
  for (size_t i = 0; i * 32 < f.bytes.size(); ++i) {
    const uint8_t* e = f.bytes.data() + i * 32;
    if (e[0] == 0x00) break;  // nothing follows the end marker
    if (e[0] == 0xE5) {
      // A deleted entry breaks a run of long-name pieces; those gathered so far must not attach to
      // a later short entry.
      longName.Reset();
      pending = false;
      continue;
    }
    if ((e[11] & 0x3F) == kAttrLong) {
      // The piece with bit 0x40 is the last part of the name but is stored first, so the slot's
      // range starts here.
      if (e[0] & 0x40) {
        pendingFirst = i;
        pending = true;
      }
      longName.Add(e);
      continue;
    }
    Slot s;
    std::memcpy(s.shortName.data(), e, 11);
    s.caseFlags = e[12];
    s.attributes = e[11];
    s.cluster = Get16(e + 26) | (layout_.type == FatType::Fat32 ? Get16(e + 20) << 16 : 0);
    s.size = Get32(e + 28);
    s.shortIndex = i;
    auto name = longName.Take(ShortNameChecksum(s.shortName));
    // With long pieces at 5 and 6 and the short entry at 7, the slot spans 5 to 7 and EraseSlot
    // removes all three. If the collector yields no name for this checksum, the slot is the short
    // entry alone.
    s.first = name && pending ? pendingFirst : i;
    s.name = name ? *name : ShortNameText(s.shortName, s.caseFlags);
    pending = false;
    out.push_back(std::move(s));
  }
  return out;
}

// A file answers to its long name and to its short one, without regard to case. The label is
// skipped because it shares the root folder with real files but names none.
std::optional<FatVolume::Slot> FatVolume::FindSlot(const Folder& f, std::string_view name) const {
  for (Slot& s : Slots(f)) {
    if (s.attributes & kAttrVolume) continue;
    if (SameName(s.name, name) || SameName(ShortNameText(s.shortName, 0), name)) return s;
  }
  return std::nullopt;
}

// Adds one zeroed cluster to the chain and to the buffer. It applies the same limit as LoadFolder,
// since a folder grown past it could not be loaded again. The caller still has to store the folder
// and flush the table.
Status FatVolume::GrowFolder(Folder& f) {
  if (f.cluster == 0) return MakeError(kErrInvalidParameter, "the root folder of the FAT16 file system is full");
  if ((f.clusters.size() + 1) * layout_.clusterBytes() / 32 > kMaxFolderEntries)
    return MakeError(kErrInvalidParameter, "a folder of the FAT file system is full");
  auto extra = Allocate(1);
  if (!extra) return extra.error();
  // Cleared before it is linked: old data in the cluster would otherwise be read as folder
  // entries.
  if (Status s = ZeroCluster(extra->front()); !s) return s;
  SetEntry(f.clusters.back(), extra->front());
  f.clusters.push_back(extra->front());
  f.bytes.resize(f.bytes.size() + layout_.clusterBytes(), 0);
  return Status::Ok();
}

// Adds the entry and stores the folder, but does not look for an existing entry of that name;
// callers do so with FindSlot first. The folder may grow on the way, so a Flush must follow.
Status FatVolume::InsertEntry(Folder& f, const std::string& name, uint8_t attributes,
                              uint32_t cluster, uint32_t size) {
  std::vector<std::array<uint8_t, 32>> entries;
  std::array<uint8_t, 32> shortEntry{};
  // A name that fits the short form, its case expressed by the flags, takes a single entry and no
  // long pieces.
  if (auto exact = ExactShortName(name)) {
    std::memcpy(shortEntry.data(), exact->name.data(), 11);
    shortEntry[12] = exact->caseFlags;
  } else {
    // Generated short names are compared with those in the folder as raw 11-byte fields, and the
    // first unused number wins.
    std::set<std::string> taken;
    for (const Slot& s : Slots(f)) taken.insert(std::string(s.shortName.data(), 11));
    ShortName11 chosen{};
    bool found = false;
    for (uint32_t n = 1; n < 1000000 && !found; ++n) {
      chosen = NumberedShortName(name, n);
      found = taken.count(std::string(chosen.data(), 11)) == 0;
    }
    if (!found) return MakeError(kErrInvalidParameter, "no free short name for " + name);
    std::memcpy(shortEntry.data(), chosen.data(), 11);
    // The long pieces carry the checksum of the short name, so they can only be built once that
    // name is settled.
    entries = EncodeLongEntries(ToUtf16(name), ShortNameChecksum(chosen));
  }
  shortEntry[11] = attributes;
  StampNow(shortEntry.data());
  SetCluster(shortEntry.data(), cluster);
  Put32(shortEntry.data() + 28, size);
  // The short entry comes last, directly after its long pieces, which is the order Slots expects.
  entries.push_back(shortEntry);

  // A run of free entries long enough for all pieces; the folder grows when there is none.
  const size_t need = entries.size();
  size_t runStart = 0, run = 0;
  // The run is kept across a growth: if three entries are needed and the folder ends with two free
  // ones, the first entry of the new cluster completes it. The loop ends at the latest when
  // GrowFolder refuses.
  for (size_t i = 0;; ++i) {
    if (i * 32 >= f.bytes.size()) {
      if (Status s = GrowFolder(f); !s) return s;
    }
    uint8_t first = f.bytes[i * 32];
    if (first == 0x00 || first == 0xE5) {
      if (run == 0) runStart = i;
      if (++run == need) break;
    } else {
      run = 0;
    }
  }
  for (size_t k = 0; k < need; ++k)
    std::memcpy(f.bytes.data() + (runStart + k) * 32, entries[k].data(), 32);
  return StoreFolder(f);
}

// Changes only the buffer; the caller stores the folder and frees the chain. The mark is 0xE5 and
// not 0x00, because a zero would end the folder there and hide every entry after it.
void FatVolume::EraseSlot(Folder& f, const Slot& slot) {
  for (size_t i = slot.first; i <= slot.shortIndex; ++i) f.bytes[i * 32] = 0xE5;
}

// Writes the new folder's cluster in full before any parent names it. The caller must link the
// returned cluster with InsertEntry or free it again.
Result<uint32_t> FatVolume::CreateSubfolder(uint32_t parentCluster) {
  auto got = Allocate(1);
  if (!got) return got.error();
  uint32_t c = got->front();
  std::vector<uint8_t> bytes(layout_.clusterBytes(), 0);
  // "." and ".." let every reader walk up; ".." of a folder in the root points at cluster 0.
  uint8_t* dot = bytes.data();
  std::memset(dot, ' ', 11);
  dot[0] = '.';
  dot[11] = kAttrDir;
  StampNow(dot);
  SetCluster(dot, c);
  uint8_t* dotdot = bytes.data() + 32;
  std::memset(dotdot, ' ', 11);
  dotdot[0] = dotdot[1] = '.';
  dotdot[11] = kAttrDir;
  StampNow(dotdot);
  // OpenFolder passes rootCluster for the root on FAT16 too, so this comparison yields 0 for both
  // types.
  SetCluster(dotdot, parentCluster == layout_.rootCluster ? 0 : parentCluster);
  if (Status s = WriteSectors(layout_.ClusterSector(c), bytes.data(), bytes.size()); !s) {
    FreeChain(c);
    return s.error();
  }
  return c;
}

// Walks from the root, loading one folder per part; no parts at all gives the root itself. With
// `create`, missing folders are made on the way, and those already made remain if a later part
// fails.
Result<FatVolume::Folder> FatVolume::OpenFolder(const std::vector<std::string>& parts, bool create) {
  auto folder = LoadFolder(layout_.type == FatType::Fat32 ? layout_.rootCluster : 0);
  if (!folder) return folder;
  std::string walked;
  for (const std::string& part : parts) {
    walked += "/" + part;
    auto slot = FindSlot(*folder, part);
    uint32_t next = 0;
    if (slot) {
      if (!(slot->attributes & kAttrDir))
        return MakeError(kErrInvalidParameter, walked + " is a file, not a folder");
      next = slot->cluster;
    } else {
      if (!create) return MakeError(kErrFileNotFound, walked + " does not exist");
      if (!IsValidLongName(part)) return BadName(part);
      uint32_t parent = folder->cluster == 0 ? layout_.rootCluster : folder->cluster;
      auto made = CreateSubfolder(parent);
      if (!made) return made.error();
      // The parent's entry is written only after the folder's own content; if that fails, the
      // cluster is given back.
      if (Status s = InsertEntry(*folder, part, kAttrDir, *made, 0); !s) {
        FreeChain(*made);
        return s.error();
      }
      if (Status s = Flush(); !s) return s.error();
      next = *made;
    }
    folder = LoadFolder(next);
    if (!folder) return folder;
  }
  return folder;
}

Status FatVolume::MakeFolder(const std::string& path) {
  auto folder = OpenFolder(SplitFatPath(path), true);
  return folder ? Status::Ok() : Status(folder.error());
}

// Replaces an existing file of the same name. The old one is removed before space is allocated, so
// its clusters can be used again, and a write that fails later leaves neither file. The new entry
// comes last, after data and table.
Status FatVolume::AddFile(const std::string& path, uint64_t size, const ReadSource& source,
                          const Progress& progress) {
  std::vector<std::string> parts = SplitFatPath(path);
  if (parts.empty()) return BadName(path);
  std::string name = parts.back();
  parts.pop_back();
  if (!IsValidLongName(name)) return BadName(name);
  // The size field of an entry has 32 bits.
  if (size > 0xFFFFFFFFull)
    return MakeError(kErrInvalidParameter, "a FAT file system cannot hold files of 4 GiB or more");
  auto folder = OpenFolder(parts, true);
  if (!folder) return folder.error();
  if (auto old = FindSlot(*folder, name)) {
    if (old->attributes & kAttrDir) return MakeError(kErrInvalidParameter, path + " is a folder");
    // An empty file has cluster 0 and no chain to free.
    if (old->cluster != 0) FreeChain(old->cluster);
    EraseSlot(*folder, *old);
    if (Status s = StoreFolder(*folder); !s) return s;
    if (Status s = Flush(); !s) return s;
  }

  const uint32_t cb = layout_.clusterBytes();
  // Rounded up: 10000 bytes in 4096-byte clusters take 3. An empty file takes none, skips the loop
  // and gets first cluster 0.
  auto clusters = Allocate(uint32_t((size + cb - 1) / cb));
  if (!clusters) return clusters.error();
  // The data goes out in runs of neighbouring clusters, at most one chunk per write.
  std::vector<uint8_t> buffer;
  uint64_t written = 0;
  for (size_t i = 0; i < clusters->size();) {
    size_t j = i + 1;
    // Clusters 10, 11, 12 and 40 go out as two writes, 10 to 12 and then 40.
    while (j < clusters->size() && (*clusters)[j] == (*clusters)[j - 1] + 1 &&
           (j - i + 1) * cb <= kCopyChunk)
      ++j;
    size_t runBytes = (j - i) * cb;
    size_t dataBytes = size_t(std::min<uint64_t>(runBytes, size - written));
    // Only the slack after the file's last byte needs zeros; the rest is overwritten.
    buffer.resize(runBytes);
    // In the 10000-byte example a run of all three clusters has 12288 bytes, so the last 2288 are
    // cleared. The buffer is reused between runs and would otherwise leave earlier data there.
    std::fill(buffer.begin() + dataBytes, buffer.end(), 0);
    // The source is asked for consecutive ranges in rising order that together make up exactly
    // `size` bytes.
    Status s = source(written, buffer.data(), dataBytes);
    if (s) s = WriteSectors(layout_.ClusterSector((*clusters)[i]), buffer.data(), runBytes);
    if (!s) {
      FreeChain(clusters->front());
      IgnoreFailure(Flush(), kFirstFailureReported);
      return s;
    }
    written += dataBytes;
    if (progress) progress(written, size);
    i = j;
  }
  // The table goes out before the entry, so that no entry on the disk names a chain the table does
  // not yet hold.
  if (Status s = Flush(); !s) return s;
  uint32_t first = clusters->empty() ? 0 : clusters->front();
  if (Status s = InsertEntry(*folder, name, kAttrArchive, first, uint32_t(size)); !s) {
    if (first != 0) FreeChain(first);
    IgnoreFailure(Flush(), kFirstFailureReported);
    return s;
  }
  // InsertEntry may have grown the folder, which changes the table again.
  return Flush();
}

// The view need only last for this call. For empty input AddFile never calls the source.
Status FatVolume::AddBytes(const std::string& path, std::string_view bytes) {
  return AddFile(path, bytes.size(), [&](uint64_t offset, void* buffer, size_t length) {
    std::memcpy(buffer, bytes.data() + offset, length);
    return Status::Ok();
  });
}

// Finds an existing entry without creating anything. Folder and slot are returned together because
// the slot's indices refer to that folder's buffer. `rootError` lets each caller word its refusal
// of the root.
Result<FatVolume::Located> FatVolume::Locate(const std::string& path, const char* rootError) {
  std::vector<std::string> parts = SplitFatPath(path);
  if (parts.empty()) return MakeError(kErrInvalidParameter, rootError);
  std::string name = parts.back();
  parts.pop_back();
  auto folder = OpenFolder(parts, false);
  if (!folder) return folder.error();
  auto slot = FindSlot(*folder, name);
  if (!slot) return MakeError(kErrFileNotFound, path + " does not exist");
  return Located{std::move(*folder), *slot};
}

Status FatVolume::Remove(const std::string& path) {
  auto located = Locate(path, "the root folder cannot be removed");
  if (!located) return located.error();
  Folder* folder = &located->folder;
  const Slot* slot = &located->slot;
  if (slot->attributes & kAttrDir) {
    auto inner = LoadFolder(slot->cluster);
    if (!inner) return inner.error();
    // Only "." and ".." may remain; removal is not recursive, as freeing a filled folder would
    // strand the clusters of its content.
    for (const Slot& s : Slots(*inner)) {
      if (s.name != "." && s.name != "..")
        return MakeError(kErrAccessDenied, path + " is not empty");
    }
  }
  EraseSlot(*folder, *slot);
  // The entry is erased on the disk before its clusters are released. If the store fails, the
  // chain is still intact.
  if (Status s = StoreFolder(*folder); !s) return s;
  if (slot->cluster != 0) FreeChain(slot->cluster);
  return Flush();
}

Status FatVolume::SetAttributes(const std::string& path, uint8_t attributes) {
  auto located = Locate(path, "the root folder has no attributes");
  if (!located) return located.error();
  Folder* folder = &located->folder;
  const Slot* slot = &located->slot;
  // Read-only, hidden, system and archive. Other bits in the request are ignored and the stored
  // ones kept: 0x09 applied to a folder's 0x10 gives 0x11, so it stays a folder.
  constexpr uint8_t kSettable = 0x01 | 0x02 | 0x04 | 0x20;
  uint8_t& stored = folder->bytes[slot->shortIndex * 32 + 11];
  stored = static_cast<uint8_t>((stored & ~kSettable) | (attributes & kSettable));
  // No chain changes here, so no Flush is needed.
  return StoreFolder(*folder);
}

// The label is kept in the root folder and in the boot sector, and both are updated, along with
// the copy in `layout_`. It is padded with spaces to 11 bytes; an empty label removes the root
// entry.
Status FatVolume::SetLabel(std::string_view label) {
  if (label.size() > 11) return MakeError(kErrInvalidParameter, "the volume label is too long");
  std::array<char, 11> padded;
  padded.fill(' ');
  std::memcpy(padded.data(), label.data(), label.size());
  auto root = OpenFolder({}, false);
  if (!root) return root.error();
  std::optional<size_t> index;
  for (const Slot& s : Slots(*root))
    if (s.attributes & kAttrVolume) index = s.shortIndex;
  if (label.empty()) {
    if (index) root->bytes[*index * 32] = 0xE5;
  } else {
    if (!index) {
      for (size_t i = 0; !index; ++i) {
        if (i * 32 >= root->bytes.size()) {
          if (Status s = GrowFolder(*root); !s) return s;
        }
        const uint8_t first = root->bytes[i * 32];
        if (first == 0x00 || first == 0xE5) index = i;
      }
      uint8_t* e = root->bytes.data() + *index * 32;
      // A reused deleted entry still holds the old file's cluster and size.
      std::memset(e, 0, 32);
      e[11] = kAttrVolume;
      StampNow(e);
    }
    std::memcpy(root->bytes.data() + *index * 32, padded.data(), 11);
  }
  if (Status s = StoreFolder(*root); !s) return s;
  // The boot sector's copy; "NO NAME" stands for none there.
  if (label.empty()) std::memcpy(padded.data(), "NO NAME    ", 11);
  const bool fat32 = layout_.type == FatType::Fat32;
  // FAT32 keeps a backup of the boot sector, customarily in sector 6, which must carry the same
  // label.
  for (uint64_t sector : fat32 ? std::vector<uint64_t>{0, 6} : std::vector<uint64_t>{0}) {
    uint8_t boot[kSectorSize];
    if (Status s = ReadSectors(sector, boot, sizeof boot); !s) return s;
    // The extended fields start at 64 on FAT32 and at 36 on FAT16, which puts the label at 71 or
    // 43.
    uint8_t* ext = boot + (fat32 ? 64 : 36);
    if (ext[2] != 0x29) continue;  // an old boot sector without the label field
    std::memcpy(ext + 7, padded.data(), 11);
    if (Status s = WriteSectors(sector, boot, sizeof boot); !s) return s;
  }
  std::memcpy(layout_.label.data(), padded.data(), 11);
  return Flush();
}

// Lists one folder level, leaving out the label and the dot entries. An empty file shows first
// cluster 0.
Result<std::vector<FatEntry>> FatVolume::List(const std::string& path) {
  auto folder = OpenFolder(SplitFatPath(path), false);
  if (!folder) return folder.error();
  std::vector<FatEntry> out;
  for (const Slot& s : Slots(*folder)) {
    if (s.attributes & kAttrVolume) continue;
    if (s.name == "." || s.name == "..") continue;
    FatEntry e;
    e.name = s.name;
    e.shortName = ShortNameText(s.shortName, 0);
    e.isDir = (s.attributes & kAttrDir) != 0;
    e.size = s.size;
    e.firstCluster = s.cluster;
    out.push_back(std::move(e));
  }
  return out;
}

// Holds the whole file in memory; if reading fails midway, the part already read is dropped.
Result<std::string> FatVolume::ReadAll(const std::string& path) {
  std::string out;
  Status read = ReadChunks(path, [&out](const void* data, size_t length) {
    out.append(static_cast<const char*>(data), length);
    return Status::Ok();
  });
  if (!read) return read.error();
  return out;
}

// Hands the content to the sink in file order, in pieces of at most one chunk. A failure from the
// sink stops the reading and is returned as it is.
Status FatVolume::ReadChunks(const std::string& path, const ReadSink& sink) {
  std::vector<std::string> parts = SplitFatPath(path);
  if (parts.empty()) return MakeError(kErrInvalidParameter, "no file name");
  std::string name = parts.back();
  parts.pop_back();
  auto folder = OpenFolder(parts, false);
  if (!folder) return folder.error();
  auto slot = FindSlot(*folder, name);
  if (!slot || (slot->attributes & kAttrDir))
    return MakeError(kErrFileNotFound, path + " is not a file");
  // Must come before Chain, since an empty file has no first cluster to follow.
  if (slot->size == 0) return Status::Ok();
  auto chain = Chain(slot->cluster);
  if (!chain) return chain.error();
  const uint32_t cb = layout_.clusterBytes();
  // Only a chain that is too short is refused; surplus clusters are tolerated, and their content
  // never reaches the sink.
  if (uint64_t(chain->size()) * cb < slot->size)
    return MakeError(kErrInvalidParameter, path + " is shorter than its size says");
  // Runs of neighbouring clusters are read in one request each, at most one chunk at a time, as
  // AddFile writes them.
  std::vector<uint8_t> buffer;
  uint64_t left = slot->size;
  for (size_t i = 0; i < chain->size() && left > 0;) {
    size_t j = i + 1;
    while (j < chain->size() && (*chain)[j] == (*chain)[j - 1] + 1 && (j - i + 1) * cb <= kCopyChunk)
      ++j;
    const size_t runBytes = (j - i) * cb;
    buffer.resize(runBytes);
    if (Status s = ReadSectors(layout_.ClusterSector((*chain)[i]), buffer.data(), runBytes); !s)
      return s;
    // Whole clusters are read, but the last piece is cut to the file's size.
    const size_t dataBytes = size_t(std::min<uint64_t>(runBytes, left));
    if (Status s = sink(buffer.data(), dataBytes); !s) return s;
    left -= dataBytes;
    i = j;
  }
  return Status::Ok();
}

}  // namespace vk::bootmedia::fat
