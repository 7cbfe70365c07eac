// The program's file fingerprint: an MD5 over at most eight 64 KiB blocks spread evenly over the
// file, so that large components can be checked at every start without reading them whole. It is
// not the MD5 of the file; docs/hash-list.md describes the blocks.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Result.h"

namespace vk {

constexpr uint64_t kSampleBlockSize = 65536;
constexpr uint64_t kSampleMaxBlocks = 8;

// The block count and the gap between blocks for a file of `size` bytes.
struct SampleLayout {
  uint64_t blocks = 1;
  uint64_t gap = 0;
};
SampleLayout SampleLayoutFor(uint64_t size);

// 32 upper-case hexadecimal digits, or the reason the file could not be read.
Result<std::string> SampledMD5Of(const std::string& file);
// The same, with an empty text when the file cannot be opened or read.
std::string SampledMD5(const std::string& file);
// Fingerprints are compared without regard to case; an empty one never matches.
bool SameFingerprint(const std::string& a, const std::string& b);

}  // namespace vk
