// Extracting one image of a WIM file into a folder: folders, files with their data (each blob's
// SHA-1 checked), hard links, last-write times and, where the target keeps them, the Windows
// attributes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "imaging/WimArchive.h"
#include "platform/Result.h"

namespace vk::imaging {

struct ExtractReport {
  uint64_t folders = 0;
  uint64_t files = 0;
  uint64_t hardLinks = 0;  // further names of a file already written
  uint64_t bytes = 0;      // file data written
  uint64_t links = 0;      // symbolic links and junctions made
  // What the image holds but this extraction does not write, so that the caller can say so.
  uint64_t reparsePoints = 0;      // reparse points that are no link, or links the system refused
  uint64_t namedStreams = 0;       // alternate data streams
  uint64_t attributesNotKept = 0;  // entries whose attributes the target's file system refused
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
