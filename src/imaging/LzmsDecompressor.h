// LZMS as WIM files use it (.esd files, solid resources): each chunk holds two bit streams, a
// range-coded one read forwards that tells literals from LZ and delta matches and explicit from
// repeated offsets, and one read backwards from the end with the adaptive Huffman codes of
// literals, offsets, lengths and delta powers and their extra bits. The x86 filter is undone at
// the end.
#pragma once

#include <cstdint>

#include "imaging/Decompressor.h"
#include "imaging/LzmsHuffmanCode.h"
#include "imaging/LzmsRangeDecoder.h"
#include "imaging/LzmsX86Filter.h"

namespace vk::imaging {

class LzmsDecompressor final : public Decompressor {
 public:
  Status Decompress(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize) override;

 private:
  LzmsHuffmanCode literals_;
  LzmsHuffmanCode lzOffsets_;
  LzmsHuffmanCode lengths_;
  LzmsHuffmanCode deltaOffsets_;
  LzmsHuffmanCode deltaPowers_;
  LzmsX86Filter x86_;
};

}  // namespace vk::imaging
