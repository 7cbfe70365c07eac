/*
 * Turns the bytes of a metadata resource into a flat vector of entries joined by parent and child
 * indexes, and rebuilds paths from those indexes. ParseImageTree reads the security data first,
 * because the root entry starts where that ends and the entry checks need its descriptor count. It
 * then works through a queue of folder lists, calling ReadEntry for one entry at a time and going
 * on at the offset that call hands back. Offsets and lengths come from the input, so ReadEntry
 * compares them with the size before it reads there, and the first misfit ends the parse without a
 * tree.
 */
#include "imaging/ImageTree.h"

#include <cstring>
#include <deque>
#include <set>
#include <utility>

#include "imaging/Utf16.h"
#include "platform/LittleEndian.h"

namespace vk::imaging {

using platform::Le16;
using platform::Le32;
using platform::Le64;

std::string ImageTree::PathOf(size_t entry) const {
  std::vector<const std::string*> names;
  // Climbs from the entry to the root, so the names come out innermost first and are joined in
  // reverse below: b inside a is collected as b, a and gives "a/b". The root adds no name, so its
  // own path is empty. The size test ends the walk even if parent indexes formed a ring.
  for (size_t e = entry; e != 0 && names.size() <= kMaxTreeDepth; e = entries[e].parent) {
    names.push_back(&entries[e].name);
  }
  std::string path;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (!path.empty()) path += '/';
    path += **it;
  }
  return path;
}

namespace {

constexpr uint64_t kEntryFixedSize = 102;
constexpr uint64_t kStreamFixedSize = 38;

// Rounds up to a multiple of 8: 102 becomes 104, and 104 stays 104. A value within 7 of the 64-bit
// limit wraps to 0, so callers must range-check the length or the result.
uint64_t Align8(uint64_t v) { return (v + 7) & ~uint64_t{7}; }

Error BadTree(uint64_t offset, const std::string& what) {
  return MakeError("damaged image metadata at offset " + std::to_string(offset) + ": " + what);
}

// One entry at `offset`; `next` receives the offset after it and its stream entries, `list`
// where its own list of entries begins (0: none). `present` is false for the 8-byte end-of-list
// marker.
Status ReadEntry(const std::string& m, uint64_t offset, size_t securityCount, ImageEntry& e,
                 bool& present, uint64_t& next, uint64_t& list) {
  const auto* base = reinterpret_cast<const uint8_t*>(m.data());
  const uint64_t size = m.size();
  // Subtracting from the size, not adding to the offset, keeps a huge offset from wrapping round
  // and passing. Only 8 bytes are asked for here because an end marker is just a zero length, with
  // nothing needed after it.
  if (offset > size || size - offset < 8) return BadTree(offset, "an entry lies past the end");
  const uint64_t length = Le64(base + offset);
  if (length == 0) {
    present = false;
    next = offset + 8;
    return Status::Ok();
  }
  present = true;
  if (size - offset < kEntryFixedSize || length < kEntryFixedSize) {
    return BadTree(offset, "an entry is too short");
  }
  if (length > size - offset) return BadTree(offset, "an entry's length runs past the end");
  const uint8_t* p = base + offset;
  e.attributes = Le32(p + 8);
  e.securityId = Le32(p + 12);
  // An id that passes is either kNoSecurityId or a valid index into the descriptors.
  if (e.securityId != kNoSecurityId && e.securityId >= securityCount) {
    return BadTree(offset, "an entry names security descriptor " + std::to_string(e.securityId) +
                               " of " + std::to_string(securityCount));
  }
  const uint64_t subdir = Le64(p + 16);
  e.creationTime = Le64(p + 40);
  e.accessTime = Le64(p + 48);
  e.writeTime = Le64(p + 56);
  Sha1 mainHash{};
  std::memcpy(mainHash.data(), p + 64, 20);
  // The bytes from 88 have two meanings: tag and flags for a reparse point, a hard-link group for
  // anything else. A reparse point therefore keeps hardLinkGroup at 0 and joins no group.
  if (e.attributes & kAttrReparsePoint) {
    e.reparseTag = Le32(p + 88);
    e.reparseFlags = Le16(p + 94);
  } else {
    e.hardLinkGroup = Le64(p + 88);
  }
  const uint16_t streamCount = Le16(p + 96);
  const uint16_t shortBytes = Le16(p + 98);
  const uint16_t nameBytes = Le16(p + 100);
  if ((nameBytes | shortBytes) & 1) return BadTree(offset, "a name has an odd length");
  // Each name that is present takes two bytes more than its length. A 4-byte name needs 102 + 4 +
  // 2 = 108 bytes, and a short name would then start at 108; an absent name takes no room at all.
  uint64_t need = kEntryFixedSize;
  if (nameBytes) need += nameBytes + 2u;
  if (shortBytes) need += shortBytes + 2u;
  if (need > length) return BadTree(offset, "an entry is too short for its names");
  if (nameBytes) {
    auto name = Utf16LeToUtf8(p + kEntryFixedSize, nameBytes, true);
    if (!name) return BadTree(offset, "a name is not UTF-16: " + name.error().text);
    e.name = std::move(*name);
  }
  if (shortBytes) {
    const uint64_t at = kEntryFixedSize + (nameBytes ? nameBytes + 2u : 0u);
    auto shortName = Utf16LeToUtf8(p + at, shortBytes, true);
    if (!shortName) return BadTree(offset, "a short name is not UTF-16");
    e.shortName = std::move(*shortName);
  }
  // The stream entries start at the next multiple of 8: an entry of length 108 puts them 112 bytes
  // after its start. The rounding can step past the end of the metadata, which is why the loop
  // tests position > size before subtracting.
  uint64_t position = offset + Align8(length);
  // The streams: the main hash is stream 0, the stream entries follow the entry.
  std::vector<std::pair<std::string, Sha1>> streams;
  streams.emplace_back(std::string(), mainHash);
  for (uint16_t s = 0; s < streamCount; ++s) {
    if (position > size || size - position < kStreamFixedSize) {
      return BadTree(position, "a stream entry lies past the end");
    }
    const uint8_t* q = base + position;
    // Rounded before it is checked, so a length that wraps to 0 is refused as too short, and the
    // padding must also lie within the metadata. The minimum of 38 also guarantees that position
    // moves forward.
    const uint64_t streamLength = Align8(Le64(q));
    if (streamLength < kStreamFixedSize || streamLength > size - position) {
      return BadTree(position, "a stream entry has an impossible length");
    }
    Sha1 hash{};
    std::memcpy(hash.data(), q + 16, 20);
    const uint16_t streamNameBytes = Le16(q + 36);
    if (streamNameBytes & 1 || kStreamFixedSize + streamNameBytes > streamLength) {
      return BadTree(position, "a stream name does not fit its entry");
    }
    std::string streamName;
    if (streamNameBytes) {
      auto decoded = Utf16LeToUtf8(q + kStreamFixedSize, streamNameBytes, true);
      if (!decoded) return BadTree(position, "a stream name is not UTF-16");
      streamName = std::move(*decoded);
      // An empty name marks an unnamed stream in the sorting below, so a named entry must not
      // decode to one.
      if (streamName.empty()) return BadTree(position, "an empty stream name");
    }
    streams.emplace_back(std::move(streamName), hash);
    position += streamLength;
  }
  // Which unnamed stream is which: with a reparse point the first non-zero unnamed stream is its
  // data, the next one the file's data; named streams are alternate data streams.
  bool haveReparse = false;
  bool haveData = false;
  // Order decides the roles. For a reparse point with a zero main hash and one unnamed stream
  // entry, that entry's hash becomes reparseHash and dataHash stays zero. Unnamed streams left
  // over once the roles are filled are dropped.
  for (size_t i = 0; i < streams.size(); ++i) {
    auto& [name, hash] = streams[i];
    if (!name.empty()) {
      e.namedStreams.push_back({name, hash});
    } else if (i != 0 || !IsZeroHash(hash)) {
      if ((e.attributes & kAttrReparsePoint) && !haveReparse) {
        haveReparse = true;
        e.reparseHash = hash;
      } else if (!haveData) {
        haveData = true;
        e.dataHash = hash;
      }
    }
  }
  next = position;
  list = subdir;
  return Status::Ok();
}

}  // namespace

Result<ImageTree> ParseImageTree(const std::string& metadata) {
  ImageTree tree;
  auto security = ParseSecurityData(metadata);
  if (!security) return security.error();
  tree.security = std::move(*security);
  const size_t securityCount = tree.security.descriptors.size();
  // In a sound tree every entry has bytes of its own, which bounds their number; overlapping
  // lists would otherwise let a small resource describe a huge tree.
  const size_t maxEntries = metadata.size() / kEntryFixedSize + 1;

  ImageEntry root;
  bool present = false;
  uint64_t next = 0;
  uint64_t rootList = 0;
  if (Status read = ReadEntry(metadata, tree.security.totalLength, securityCount, root, present,
                              next, rootList);
      !read) {
    return read.error();
  }
  if (!present) return BadTree(tree.security.totalLength, "the image has no root entry");
  if (!root.IsDirectory()) return BadTree(tree.security.totalLength, "the root is not a folder");
  // PathOf and the rule that only the root is nameless rely on this, whatever name the metadata
  // gives the root.
  root.name.clear();
  root.shortName.clear();
  tree.entries.push_back(std::move(root));

  // Folders whose lists are still to be read: (entry, list offset, depth).
  struct Pending {
    size_t entry;
    uint64_t list;
    size_t depth;
  };
  // First in, first out: the tree is read level by level without recursion, so its depth costs no
  // call stack.
  std::deque<Pending> pending;
  if (rootList != 0) pending.push_back({0, rootList, 1});
  std::set<uint64_t> listsSeen;
  while (!pending.empty()) {
    const Pending folder = pending.front();
    pending.pop_front();
    if (folder.depth > kMaxTreeDepth) return BadTree(folder.list, "the tree is too deep");
    // A list offset may be used once only. If a subfolder's list pointed back at the root's list,
    // the second insert would fail here instead of the walk going round again.
    if (!listsSeen.insert(folder.list).second) {
      return BadTree(folder.list, "a folder's entries are reached twice (the tree has a loop)");
    }
    uint64_t offset = folder.list;
    std::set<std::string> names;
    for (;;) {
      ImageEntry child;
      uint64_t list = 0;
      if (Status read = ReadEntry(metadata, offset, securityCount, child, present, next, list);
          !read) {
        return read.error();
      }
      // Kept for the messages below, since offset already points past this entry by then. Moving
      // offset on first also lets the nameless case simply continue.
      const uint64_t at = offset;
      offset = next;
      if (!present) break;
      if (child.name.empty()) continue;  // only the root may be nameless
      // Names are compared exactly, so "A" and "a" may stand in one folder. The set is new for
      // each list, so equal names in different folders are fine.
      if (!names.insert(child.name).second) {
        return BadTree(at, "two entries are named \"" + child.name + "\" in one folder");
      }
      if (tree.entries.size() >= maxEntries) return BadTree(at, "entries overlap");
      child.parent = folder.entry;
      const size_t index = tree.entries.size();
      // Worked out before child is moved from. A list offset on an entry that is not a folder is
      // ignored, and a folder with offset 0 simply has no children.
      const bool folderWithList = child.IsDirectory() && list != 0;
      tree.entries.push_back(std::move(child));
      // The parent is reached by index because the push_back above may move the vector's storage,
      // which would leave a reference to the parent dangling.
      tree.entries[folder.entry].children.push_back(index);
      if (folderWithList) pending.push_back({index, list, folder.depth + 1});
    }
  }
  return tree;
}

}  // namespace vk::imaging
