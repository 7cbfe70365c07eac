// LZX as WIM files use it: each chunk is a stream of blocks (verbatim, aligned offset,
// uncompressed) with a window as large as the chunk, three recent offsets, Huffman codes sent as
// differences to the previous block's, and the x86 call translation (E8) with the file size
// 12000000 undone at the end.
#pragma once

#include <cstdint>

#include "imaging/Decompressor.h"
#include "imaging/HuffmanDecoder.h"

namespace vk::imaging {

class WordBitReader;

class LzxDecompressor final : public Decompressor {
 public:
  // `windowOrder`: log2 of the window, 15..21 (the chunk size rounded up).
  explicit LzxDecompressor(unsigned windowOrder);
  Status Decompress(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize) override;

  static constexpr unsigned kMainCodeMax = 256 + 50 * 8;
  static constexpr unsigned kLengthSymbols = 249;
  // Room for a run of lengths that goes past its part of the table (at most 50), which the
  // format lets spill into the next part rather than refusing it.
  static constexpr unsigned kSpill = 64;

 private:
  bool ReadLengths(WordBitReader& bits, uint8_t* lengths, unsigned count);
  Status ReadBlockHeader(WordBitReader& bits, int& type, uint32_t& size, uint32_t recent[3]);
  Status DecodeBlock(WordBitReader& bits, int type, uint8_t* out, size_t pos, size_t end,
                     uint32_t recent[3]);

  unsigned windowOrder_;
  unsigned mainSymbols_;
  uint8_t mainLengths_[kMainCodeMax + kSpill] = {};
  uint8_t lengthLengths_[kLengthSymbols + kSpill] = {};
  uint8_t alignedLengths_[8] = {};
  HuffmanDecoder mainCode_;
  HuffmanDecoder lengthCode_;
  HuffmanDecoder alignedCode_;
  HuffmanDecoder preCode_;
};

}  // namespace vk::imaging
