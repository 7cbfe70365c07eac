// Extracting one image of a WIM file into a folder: folders, files with their data (each blob's
// SHA-1 checked), hard links, last-write times and, where the target keeps them, the Windows
// attributes, alternate data streams, symbolic links and junctions, security descriptors and
// short names. What the target refuses is counted and reported with the system's reason.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imaging/WimArchive.h"
#include "platform/Result.h"

namespace vk::imaging {

// One kind of thing the image holds that this extraction did not write: how many, the reason
// the system gave for the first of them, and the image paths of the first few.
struct LeftOut {
  uint64_t count = 0;
  std::string reason;
  std::vector<std::string> examples;  // at most kLeftOutExamples

  static constexpr size_t kLeftOutExamples = 3;
  // Counts one more, keeping the first reason and the first few paths.
  void Add(const std::string& path, const std::string& why);
};

struct ExtractReport {
  uint64_t folders = 0;
  uint64_t files = 0;
  uint64_t hardLinks = 0;            // further names of a file already written, made as hard links
  uint64_t bytes = 0;                // file data written, alternate streams included
  uint64_t links = 0;                // symbolic links and junctions made
  uint64_t namedStreams = 0;         // alternate data streams written
  uint64_t securityDescriptors = 0;  // entries whose security descriptor the system keeps
  uint64_t shortNames = 0;           // short (8.3) names given
  // What the image holds but the target did not take, each with the system's reason, so that
  // the caller can say so. None of it is counted above.
  LeftOut reparsePointsLeftOut;  // reparse points that are no link, or links the system refused
  LeftOut namedStreamsLeftOut;   // alternate data streams
  LeftOut securityLeftOut;       // security descriptors refused, or not kept as given
  LeftOut shortNamesLeftOut;     // short names
  LeftOut hardLinksCopied;       // further names written as copies: the link was refused
  LeftOut attributesLeftOut;     // entries whose attributes the target's file system refused

  // One line per kind left out ("2 alternate data streams left out: <reason> (a.txt, b.txt)"),
  // empty when the extraction wrote everything the image holds.
  std::string LeftOutText() const;
};

// Called with the file data written so far and the image's total.
using ExtractProgress = std::function<void(uint64_t done, uint64_t total)>;

// Writes image `index` of `archive` into `target`, which must not exist or be an empty folder
// (its parent must exist). The image is written into a new folder beside `target` first and
// renamed to `target` only when every file was written and verified, so that a damaged file
// leaves nothing behind. Fails before writing anything when a name could escape the target
// (EntryNames.h; the text names up to five such paths) or a file's data is missing from the
// blob table; fails afterwards, removing what it wrote, when data does not match its SHA-1 or
// the system refuses a write.
Result<ExtractReport> ExtractImage(WimArchive& archive, uint32_t index, const std::string& target,
                                   const ExtractProgress& progress);

}  // namespace vk::imaging
