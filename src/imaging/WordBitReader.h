// The bit stream of XPRESS and LZX: 16-bit little-endian words, each read from its highest bit
// down. Literal bytes and words may sit between the words (XPRESS's long match lengths, LZX's
// uncompressed blocks); they are read at the position after the last word loaded, so words are
// loaded only when the bits are needed, exactly as the compressors expect.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vk::imaging {

class WordBitReader {
 public:
  WordBitReader(const uint8_t* data, size_t size) : next_(data), end_(data + size) {}

  // Makes at least `n` (≤ 32) bits available. Past the end of the input the stream reads as
  // zeros and overrun() turns true; the decoders' output bounds end every loop all the same.
  void Ensure(unsigned n) {
    while (count_ < n) {
      uint64_t word = 0;
      if (end_ - next_ >= 2) {
        word = static_cast<uint64_t>(next_[0] | next_[1] << 8);
        next_ += 2;
      } else {
        overrun_ = true;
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
  uint32_t Pop(unsigned n) {
    const uint32_t v = Peek(n);
    Remove(n);
    return v;
  }
  uint32_t Read(unsigned n) {
    Ensure(n);
    return Pop(n);
  }
  // Drops the bits loaded but not used, so that the next read starts at a word boundary.
  void Align() {
    buffer_ = 0;
    count_ = 0;
  }
  // Steps over the byte that pads an odd-sized uncompressed block to a word boundary. At the
  // very end of the input the pad byte may be missing, which changes nothing.
  void SkipPadByte() {
    if (next_ != end_) ++next_;
  }
  // Raw bytes at the current position; false (nothing read) when the input has too few.
  bool ReadByte(uint8_t& v) {
    if (next_ == end_) return false;
    v = *next_++;
    return true;
  }
  bool ReadLe16(uint32_t& v) {
    if (end_ - next_ < 2) return false;
    v = static_cast<uint32_t>(next_[0] | next_[1] << 8);
    next_ += 2;
    return true;
  }
  bool ReadLe32(uint32_t& v) {
    if (end_ - next_ < 4) return false;
    v = static_cast<uint32_t>(next_[0]) | static_cast<uint32_t>(next_[1]) << 8 |
        static_cast<uint32_t>(next_[2]) << 16 | static_cast<uint32_t>(next_[3]) << 24;
    next_ += 4;
    return true;
  }
  const uint8_t* position() const { return next_; }
  size_t remaining() const { return static_cast<size_t>(end_ - next_); }
  void Skip(size_t n) { next_ += n; }  // the caller checked remaining()
  bool overrun() const { return overrun_; }

 private:
  const uint8_t* next_;
  const uint8_t* end_;
  uint64_t buffer_ = 0;  // the next bits, left-aligned
  unsigned count_ = 0;
  bool overrun_ = false;
};

}  // namespace vk::imaging
