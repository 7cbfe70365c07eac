// Checking a whole WIM file: its integrity table when it has one, every image's metadata and
// tree, that every blob an image names is in the file, and every blob's data against its SHA-1.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Result.h"

namespace vk::imaging {

struct VerifyReport {
  bool hadIntegrityTable = false;
  uint32_t images = 0;
  uint64_t blobs = 0;
  uint64_t bytes = 0;  // of blob data checked
};

// Verifies `wimPath` (a split set with its parts). `progress` (may be empty) is told the step
// ("integrity", "blobs"), the bytes done and the bytes of that step. Fails with the first fault:
// a chunk of the integrity table that does not match, damaged metadata, a blob an image names
// that the file lacks, or data that does not decompress or does not match its SHA-1.
Result<VerifyReport> VerifyWim(
    const std::string& wimPath,
    const std::function<void(const char* step, uint64_t done, uint64_t total)>& progress);

}  // namespace vk::imaging
