#include "imaging/HuffmanDecoder.h"

#include <algorithm>

namespace vk::imaging {

bool HuffmanDecoder::Build(const uint8_t* lengths, unsigned numSymbols, unsigned maxLength) {
  if (maxLength == 0 || maxLength > 16 || numSymbols == 0 || numSymbols > 2047) return false;
  maxLength_ = maxLength;
  // Twelve bits look up nearly every codeword of the large codes at once; the table is refilled
  // once per block, which costs little next to the symbols it decodes.
  tableBits_ = std::min(maxLength, 12u);
  std::fill(std::begin(counts_), std::end(counts_), 0);
  for (unsigned s = 0; s < numSymbols; ++s) {
    if (lengths[s] > maxLength) return false;
    ++counts_[lengths[s]];
  }
  table_.assign(size_t{1} << tableBits_, 0);
  sorted_.clear();
  if (counts_[0] == numSymbols) {
    // No codeword at all: every lookup gives symbol 0 and consumes nothing.
    return true;
  }
  // The Kraft sum must be exactly one: no codeword may be left over or missing.
  int64_t left = 1;
  for (unsigned len = 1; len <= maxLength; ++len) {
    left = (left << 1) - counts_[len];
    if (left < 0) return false;
  }
  if (left != 0) return false;

  uint16_t offsets[18] = {};
  for (unsigned len = 1; len <= maxLength; ++len) offsets[len + 1] = offsets[len] + counts_[len];
  sorted_.assign(numSymbols - counts_[0], 0);
  for (unsigned s = 0; s < numSymbols; ++s) {
    if (lengths[s] != 0) sorted_[offsets[lengths[s]]++] = static_cast<uint16_t>(s);
  }
  // Walk the codewords in canonical order, filling the direct table for the short ones and
  // marking the table slots that lead to longer ones.
  uint32_t code = 0;
  size_t index = 0;
  for (unsigned len = 1; len <= maxLength; ++len) {
    for (unsigned i = 0; i < counts_[len]; ++i, ++index, ++code) {
      const uint16_t symbol = sorted_[index];
      if (len <= tableBits_) {
        const uint32_t first = code << (tableBits_ - len);
        const uint32_t count = 1u << (tableBits_ - len);
        const auto entry = static_cast<uint16_t>(symbol << 5 | len);
        std::fill(table_.begin() + first, table_.begin() + first + count, entry);
      } else {
        table_[code >> (len - tableBits_)] = kLongCode;
      }
    }
    code <<= 1;
  }
  return true;
}

unsigned HuffmanDecoder::DecodeLong(uint32_t bits, unsigned& length) const {
  // The canonical walk: at each length, the codewords of that length are consecutive numbers
  // starting at `first`. The code is complete, so the walk always ends at a symbol.
  uint32_t code = 0;
  uint32_t first = 0;
  uint32_t index = 0;
  for (unsigned len = 1; len <= maxLength_; ++len) {
    code |= (bits >> (maxLength_ - len)) & 1u;
    const uint32_t count = counts_[len];
    if (code - first < count) {
      length = len;
      return sorted_[index + (code - first)];
    }
    index += count;
    first = (first + count) << 1;
    code <<= 1;
  }
  length = maxLength_;
  return 0;
}

}  // namespace vk::imaging
