// Capturing a folder tree as an image: into a new WIM file, or appended to an existing one with
// every content stored once (equal contents are found by their SHA-1, across all the file's
// images).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "imaging/TreeScanner.h"
#include "imaging/WimHeader.h"
#include "platform/Result.h"

namespace vk::imaging {

struct CaptureOptions {
  std::string name;         // the image's name; must not be empty or taken in the file
  std::string description;  // may be empty
  Compression compression = Compression::Lzx;
  // For an append: whether `compression` was asked for (it must then be the file's own; without
  // it the file's compression is used).
  bool compressionGiven = false;
  bool append = false;      // add to the existing file instead of making a new one
  bool integrity = false;   // write an integrity table (an append keeps an existing one anyway)
  unsigned threads = 0;     // compressing threads; 0: one per processor
};

struct CaptureReport {
  uint32_t imageIndex = 0;
  uint64_t folders = 0;
  uint64_t files = 0;
  uint64_t bytes = 0;        // the data of every file name
  uint64_t hardLinks = 0;    // further names of hard-linked files
  uint64_t links = 0;        // symbolic links and other reparse points
  uint64_t newBytes = 0;     // data not already in the file (each content counted once)
  uint64_t fileSizeBefore = 0;
  uint64_t fileSizeAfter = 0;
  ScanShortfall shortfall;   // what the system has and could not be captured
};

// Told the bytes of file data read so far and the total to read.
using CaptureProgress = std::function<void(uint64_t done, uint64_t total)>;

// Captures the folder `folder` as a new image of `wimPath`. A new file must not exist (nothing
// is overwritten) and is written under a temporary name, renamed only when complete; an append
// writes after the file's old end and rewrites its header last. Fails — leaving no new file,
// or the old file as it was — when the folder cannot be read whole (a file that cannot be
// opened or read, a name that is not valid text), the name is empty or already an image's, the
// compression cannot be written (LZMS) or differs from the appended file's, or the file cannot
// be written.
Result<CaptureReport> CaptureImage(const std::string& folder, const std::string& wimPath,
                                   const CaptureOptions& options, const CaptureProgress& progress);

// The compression named by `text` ("none", "xpress", "lzx", "lzms"; ASCII case ignored).
Result<Compression> ParseCompressionName(const std::string& text);

}  // namespace vk::imaging
