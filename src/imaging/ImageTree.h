// An image's directory tree as its metadata resource holds it: one entry per name, with the
// file's attributes, times, streams, short name, reparse tag and hard-link group.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/BlobTable.h"
#include "imaging/SecurityData.h"
#include "platform/Result.h"

namespace vk::imaging {

inline constexpr uint32_t kAttrReadOnly = 0x01;
inline constexpr uint32_t kAttrHidden = 0x02;
inline constexpr uint32_t kAttrSystem = 0x04;
inline constexpr uint32_t kAttrDirectory = 0x10;
inline constexpr uint32_t kAttrArchive = 0x20;
inline constexpr uint32_t kAttrReparsePoint = 0x400;
inline constexpr uint32_t kAttrEncrypted = 0x4000;
inline constexpr uint32_t kNoSecurityId = 0xFFFFFFFF;

struct NamedStream {
  std::string name;
  Sha1 hash{};  // zero for an empty stream
};

struct ImageEntry {
  std::string name;       // empty only for the root
  std::string shortName;  // the 8.3 name, when the image has one
  uint32_t attributes = 0;
  uint32_t securityId = kNoSecurityId;
  uint64_t creationTime = 0;  // FILETIME
  uint64_t accessTime = 0;
  uint64_t writeTime = 0;
  Sha1 dataHash{};     // the unnamed data stream (zero: empty or a folder)
  Sha1 reparseHash{};  // the reparse data, for a reparse point
  uint32_t reparseTag = 0;
  uint16_t reparseFlags = 0;   // kReparseNotFixed (ReparseLink.h)
  uint64_t hardLinkGroup = 0;  // entries with the same non-zero group are one file
  std::vector<NamedStream> namedStreams;
  size_t parent = 0;
  std::vector<size_t> children;

  bool IsDirectory() const { return (attributes & kAttrDirectory) != 0; }
  bool IsReparsePoint() const { return (attributes & kAttrReparsePoint) != 0; }
};

struct ImageTree {
  SecurityData security;
  std::vector<ImageEntry> entries;  // entries[0] is the root; parents come before children

  // The path of an entry from the root, the names joined by '/'.
  std::string PathOf(size_t entry) const;
};

inline constexpr size_t kMaxTreeDepth = 1024;

// Decodes a whole (already verified) metadata resource: the security data, then the root entry
// and every folder's list of entries. Fails, naming the offset, when an entry or stream entry
// does not fit the metadata, its length is too small for its names, a name has an odd length or
// is not UTF-16, a security number is out of range, a folder's list is reached twice (a loop),
// entries overlap, or the tree is deeper than kMaxTreeDepth. An entry without a name other than
// the root is skipped, and so are the children of an entry that is not a folder.
Result<ImageTree> ParseImageTree(const std::string& metadata);

}  // namespace vk::imaging
