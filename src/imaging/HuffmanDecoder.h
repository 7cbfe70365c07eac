// Canonical Huffman codes as XPRESS, LZX and LZMS transmit them: only the length of each symbol's
// codeword is known, and codewords are assigned in order of length, then symbol.
#pragma once

#include <cstdint>
#include <vector>

namespace vk::imaging {

class HuffmanDecoder {
 public:
  // Builds the decoder for `numSymbols` codeword lengths (0: the symbol is unused) of at most
  // `maxLength` (≤ 16) bits. Returns false when the lengths do not form a valid code: a length
  // above `maxLength`, more codewords than the lengths allow (over-subscribed) or a code that
  // leaves codewords unused (incomplete). A code without any codeword is accepted, as the
  // formats allow it for parts of a block that are never used; it decodes every input as symbol
  // 0 without consuming bits.
  bool Build(const uint8_t* lengths, unsigned numSymbols, unsigned maxLength);

  unsigned maxLength() const { return maxLength_; }

  // Decodes the symbol whose codeword begins `bits`, which holds the next maxLength() bits of
  // input with the first bit as its highest; `length` receives the codeword's length.
  unsigned Decode(uint32_t bits, unsigned& length) const {
    const uint16_t entry = table_[bits >> (maxLength_ - tableBits_)];
    if (entry != kLongCode) {
      length = entry & 31u;
      return entry >> 5;
    }
    return DecodeLong(bits, length);
  }

 private:
  static constexpr uint16_t kLongCode = 0xFFFF;
  unsigned DecodeLong(uint32_t bits, unsigned& length) const;

  unsigned maxLength_ = 1;
  unsigned tableBits_ = 1;
  // Codes up to tableBits_ long are looked up directly: (symbol << 5) | length.
  std::vector<uint16_t> table_;
  uint16_t counts_[17] = {};
  std::vector<uint16_t> sorted_;  // symbols in codeword order
};

}  // namespace vk::imaging
