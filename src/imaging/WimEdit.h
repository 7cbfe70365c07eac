// Changing a WIM file's images without capturing: deleting one, renaming or describing one, and
// rewriting the file without the space earlier changes left unused.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Result.h"

namespace vk::imaging {

// Deletes image `index` (1-based) of `wimPath`: its metadata leaves the blob table, and so does
// every blob no other image uses; their bytes stay in the file as unused space until it is
// optimized. Written after the old end with the header last. Fails, leaving the file as it was,
// for an index outside 1..image count, a file that cannot be read as a WIM or not be written,
// or a split set.
Status DeleteImage(const std::string& wimPath, uint32_t index);

// Gives image `index` the name `name` (not empty, not another image's) and the description
// `description` (empty removes it). Fails, leaving the file as it was, like DeleteImage.
Status SetImageInfo(const std::string& wimPath, uint32_t index, const std::string& name,
                    const std::string& description);

struct OptimizeReport {
  uint64_t sizeBefore = 0;
  uint64_t sizeAfter = 0;
};

// Rewrites `wimPath` with only the resources its blob table lists, one after the other, into a
// temporary file beside it that replaces it only when complete (the resources are copied as
// they are stored, not compressed again). `progress` (may be empty) is told the bytes copied and
// the bytes to copy. Fails, leaving the file as it was, for a file that cannot be read as a WIM,
// one with solid resources, or when the new file cannot be written.
Result<OptimizeReport> OptimizeWim(const std::string& wimPath,
                                   const std::function<void(uint64_t, uint64_t)>& progress);

}  // namespace vk::imaging
