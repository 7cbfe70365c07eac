// An adaptive Huffman code of LZMS. Both sides count how often each symbol was decoded and
// rebuild the code from those counts at a fixed interval, halving the counts after each rebuild.
// The code must be exactly the compressor's: it is the classic Huffman tree in which a leaf wins
// a tie of weights against a merged node, its codeword lengths handed out longest first to the
// symbols in order of (count, symbol), and the codewords assigned canonically.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/BackwardBitReader.h"
#include "imaging/HuffmanDecoder.h"

namespace vk::imaging {

class LzmsHuffmanCode {
 public:
  static constexpr unsigned kMaxLength = 15;
  static constexpr unsigned kInvalidSymbol = 0xFFFF;

  // Starts a code of `symbols` (0..799) symbols, each counted once, rebuilt after every
  // `interval` decoded symbols.
  void Reset(unsigned symbols, unsigned interval);

  // Decodes the next symbol and counts it. Returns kInvalidSymbol when the stream is damaged:
  // the alphabet is too small to have a code (a chunk of fewer than three bytes has no room for
  // offsets) or a rebuilt code would need codewords longer than the format allows.
  unsigned Decode(BackwardBitReader& bits) {
    bits.Ensure(kMaxLength);
    unsigned used = 0;
    const unsigned symbol = decoder_.Decode(bits.Peek(kMaxLength), used);
    bits.Remove(used);
    if (symbol >= symbols_) return kInvalidSymbol;
    ++counts_[symbol];
    if (--untilRebuild_ == 0) {
      if (!Rebuild()) return kInvalidSymbol;
      for (unsigned s = 0; s < symbols_; ++s) counts_[s] = (counts_[s] >> 1) + 1;
    }
    return symbol;
  }

 private:
  // Builds the decoder from counts_; false when no code of at most kMaxLength bits results.
  bool Rebuild();

  unsigned symbols_ = 0;
  unsigned interval_ = 1;
  unsigned untilRebuild_ = 1;
  std::vector<uint32_t> counts_;
  HuffmanDecoder decoder_;
  // Scratch space of Rebuild, kept to avoid allocating at every rebuild.
  std::vector<uint32_t> order_;
  std::vector<uint32_t> weights_;
  std::vector<uint32_t> parents_;
  std::vector<uint8_t> lengths_;
};

}  // namespace vk::imaging
