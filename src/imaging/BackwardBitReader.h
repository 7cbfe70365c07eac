// The second bit stream of an LZMS chunk: Huffman symbols and extra bits, read from the end of
// the chunk towards its start in 16-bit little-endian words, each from its highest bit down.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vk::imaging {

class BackwardBitReader {
 public:
  BackwardBitReader(const uint8_t* data, size_t size) : begin_(data), next_(data + size) {}

  // Makes at least `n` (≤ 32) bits available. Before the start of the input the stream reads as
  // zeros; the decoder's output bound ends every loop all the same.
  void Ensure(unsigned n) {
    while (count_ < n) {
      uint64_t word = 0;
      if (next_ - begin_ >= 2) {
        next_ -= 2;
        word = static_cast<uint64_t>(next_[0] | next_[1] << 8);
      }
      buffer_ |= word << (48 - count_);
      count_ += 16;
    }
  }
  uint32_t Peek(unsigned n) const { return n == 0 ? 0 : static_cast<uint32_t>(buffer_ >> (64 - n)); }
  void Remove(unsigned n) {
    buffer_ <<= n;
    count_ -= n;
  }
  uint32_t Read(unsigned n) {
    Ensure(n);
    const uint32_t v = Peek(n);
    Remove(n);
    return v;
  }

 private:
  const uint8_t* begin_;
  const uint8_t* next_;
  uint64_t buffer_ = 0;  // the next bits, left-aligned
  unsigned count_ = 0;
};

}  // namespace vk::imaging
