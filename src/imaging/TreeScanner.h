// Reading a folder tree from the file system for a capture: every entry's names, attributes,
// times, hard-link group, security descriptor, streams and reparse data as this system gives
// them. The back-ends are linux/TreeScanner_linux.cpp (what a POSIX file system has) and
// win32/TreeScanner_win32.cpp (the Win32 calls).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/ImageTree.h"
#include "platform/Result.h"

namespace vk::imaging {

struct ScannedEntry {
  ImageEntry entry;       // hashes still zero; `children` and `parent` set
  std::string path;       // where the entry is on the system
  uint64_t dataSize = 0;  // the unnamed data stream's size (files only)
  std::vector<std::string> streamPaths;  // per entry.namedStreams: the path to read it from
  std::vector<uint64_t> streamSizes;
  std::string reparseData;  // a reparse point's data without its 8-byte head
  size_t linkedTo = SIZE_MAX;  // a further name of a hard-linked file: the entry of its first name
};

// What the system has and the scan could not take; the capture reports each count.
struct ScanShortfall {
  uint64_t securityDescriptors = 0;  // entries whose security descriptor could not be read
  uint64_t streams = 0;              // files whose alternate streams could not be listed
  uint64_t reparsePoints = 0;        // reparse points whose data could not be read
  uint64_t specialFiles = 0;         // devices, pipes and sockets (no place in an image)
};

struct ScannedTree {
  std::vector<ScannedEntry> entries;     // entries[0] is the root folder
  std::vector<std::string> descriptors;  // the security descriptors the entries number
  bool fixedLinks = false;  // absolute links into the tree were made relative to its root
  ScanShortfall shortfall;
};

// Reads the tree below the folder `root`. Fails, naming the path, when the root is not a folder,
// a folder cannot be listed, an entry cannot be examined, or a name is not valid text; file
// contents are not read here (the capture reads them, and fails there on an unreadable file).
Result<ScannedTree> ScanTree(const std::string& root);

}  // namespace vk::imaging
