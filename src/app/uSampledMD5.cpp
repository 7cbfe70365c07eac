/*
 * Fingerprints a file by hashing blocks at offsets derived from its size alone; a failed read
 * becomes an error or an empty text, which the comparison refuses.
 */
#include "app/uSampledMD5.h"

#include <algorithm>
#include <vector>

#include "platform/Digest.h"
#include "platform/RawFile.h"
#include "platform/Strings.h"

namespace vk {

SampleLayout SampleLayoutFor(uint64_t size) {
  SampleLayout layout;
  if (size >= kSampleBlockSize * kSampleMaxBlocks) {
    layout.blocks = kSampleMaxBlocks;
  } else if (size <= kSampleBlockSize) {
    layout.blocks = 1;
  } else {
    layout.blocks = size / kSampleBlockSize;
  }
  // A single block has no gap to divide by. 200000 bytes give 3 blocks and a gap of (200000 -
  // 196608) / 2 = 1696, so the last block starts at 134464 and ends exactly at 200000.
  if (layout.blocks >= 2)
    layout.gap = (size - kSampleBlockSize * layout.blocks) / (layout.blocks - 1);
  return layout;
}

Result<std::string> SampledMD5Of(const std::string& file) {
  auto opened = platform::RawFile::Open(file, platform::RawFile::Mode::Read);
  if (!opened) return opened.error();
  platform::RawFile& f = **opened;
  auto size = f.Size();
  if (!size) return size.error();
  SampleLayout layout = SampleLayoutFor(*size);
  platform::Digest md5(platform::Digest::Algorithm::Md5);
  std::vector<uint8_t> block(kSampleBlockSize);
  for (uint64_t k = 0; k < layout.blocks; ++k) {
    uint64_t offset = k * (kSampleBlockSize + layout.gap);
    // Only an empty file stops here: its single block would start at offset 0, so the digest is
    // that of no data.
    if (offset >= *size) break;
    size_t length = static_cast<size_t>(std::min<uint64_t>(kSampleBlockSize, *size - offset));
    if (Status s = f.ReadAt(offset, block.data(), length); !s) return s.error();
    md5.Update(block.data(), length);
  }
  return md5.HexUpper();
}

std::string SampledMD5(const std::string& file) { return SampledMD5Of(file).value_or(""); }

bool SameFingerprint(const std::string& a, const std::string& b) {
  return !a.empty() && EqualsNoCase(a, b);
}

}  // namespace vk
