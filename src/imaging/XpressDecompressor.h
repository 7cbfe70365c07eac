// XPRESS with Huffman coding, as WIM files use it: per chunk a table of 512 four-bit codeword
// lengths, then literals and matches (offsets up to 64 KiB) in the 16-bit word bit stream.
#pragma once

#include "imaging/Decompressor.h"
#include "imaging/HuffmanDecoder.h"

namespace vk::imaging {

class XpressDecompressor final : public Decompressor {
 public:
  Status Decompress(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize) override;

 private:
  HuffmanDecoder code_;
};

}  // namespace vk::imaging
