#include "imaging/XpressCompressor.h"

#include <algorithm>
#include <cstring>

#include "imaging/HuffmanEncoder.h"

namespace vk::imaging {

namespace {

constexpr unsigned kXpressSymbolCount = 512;
constexpr unsigned kXpressLongestCode = 15;
constexpr unsigned kXpressShortestMatch = 3;
// Symbol 256 (a match of length 3 at offset 1) also stands for the end of the data; it is sent
// once after the last item, as the format's other writers do, and readers that stop at the
// chunk's size never read it.
constexpr unsigned kXpressEndSymbol = 256;

unsigned Log2(uint32_t v) { return 31u - static_cast<unsigned>(__builtin_clz(v)); }

// The XPRESS bit stream: bits gather into 16-bit words, and bytes (of long match lengths) go
// after the words a reader has loaded at that point. A reader loads words only when it needs
// their bits, so the writer keeps two word slots open ahead of the bytes, exactly where the
// reader will look for them.
class XpressBitWriter {
 public:
  XpressBitWriter(uint8_t* out, size_t capacity)
      : start_(out), end_(out + capacity), nextBits_(out), nextBits2_(out + 2), nextByte_(out + 4) {
    if (capacity < 4) overflow_ = true;
  }

  void Bits(uint32_t bits, unsigned count) {
    buffer_ = (buffer_ << count) | bits;
    count_ += count;
    if (count_ > 16) {
      count_ -= 16;
      if (end_ - nextByte_ < 2) {
        overflow_ = true;
        return;
      }
      Store16(nextBits_, static_cast<uint16_t>(buffer_ >> count_));
      nextBits_ = nextBits2_;
      nextBits2_ = nextByte_;
      nextByte_ += 2;
    }
  }
  void Byte(uint8_t b) {
    if (nextByte_ == end_) {
      overflow_ = true;
      return;
    }
    *nextByte_++ = b;
  }
  void Word(uint16_t w) {
    Byte(static_cast<uint8_t>(w));
    Byte(static_cast<uint8_t>(w >> 8));
  }
  // Writes the last bits and the open slots; 0 when the output did not fit.
  size_t Finish() {
    if (overflow_ || end_ - nextByte_ < 0) return 0;
    Store16(nextBits_, static_cast<uint16_t>(buffer_ << (16 - count_)));
    Store16(nextBits2_, 0);
    return static_cast<size_t>(nextByte_ - start_);
  }
  bool overflow() const { return overflow_; }

 private:
  static void Store16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
  }
  uint8_t* start_;
  uint8_t* end_;
  uint8_t* nextBits_;
  uint8_t* nextBits2_;
  uint8_t* nextByte_;
  uint64_t buffer_ = 0;
  unsigned count_ = 0;
  bool overflow_ = false;
};

}  // namespace

XpressCompressor::XpressCompressor(uint32_t chunkSize) : finder_(16, 32) {
  items_.reserve(chunkSize);
}

size_t XpressCompressor::Compress(const uint8_t* in, size_t size, uint8_t* out, size_t capacity) {
  if (capacity < kXpressSymbolCount / 2 + 4) return 0;
  // The parse: greedy with one step of lazy evaluation — a match is put off by one literal when
  // the next position has a longer one.
  items_.clear();
  uint32_t freqs[kXpressSymbolCount] = {};
  constexpr uint32_t kMaxOffset = 65535;
  const unsigned maxLength = 65535 + kXpressShortestMatch;
  finder_.Reset(in, size);
  auto addMatch = [&](uint32_t length, uint32_t offset) {
    items_.push_back({length, offset});
    const uint32_t adjusted = length - kXpressShortestMatch;
    ++freqs[256 + (Log2(offset) << 4) + std::min<uint32_t>(adjusted, 15)];
  };
  size_t pos = 0;
  uint32_t offset = 0;
  unsigned length = finder_.Find(pos, maxLength, kMaxOffset, offset);
  while (pos < size) {
    if (length < kXpressShortestMatch) {
      items_.push_back({0, in[pos]});
      ++freqs[in[pos]];
      ++pos;
      length = finder_.Find(pos, maxLength, kMaxOffset, offset);
      continue;
    }
    uint32_t nextOffset = 0;
    const unsigned nextLength = finder_.Find(pos + 1, maxLength, kMaxOffset, nextOffset);
    if (nextLength > length) {
      items_.push_back({0, in[pos]});
      ++freqs[in[pos]];
      ++pos;
      length = nextLength;
      offset = nextOffset;
      continue;
    }
    addMatch(length, offset);
    for (size_t p = pos + 2; p < pos + length; ++p) finder_.Skip(p);
    pos += length;
    length = finder_.Find(pos, maxLength, kMaxOffset, offset);
  }
  ++freqs[kXpressEndSymbol];

  uint8_t lengths[kXpressSymbolCount];
  uint32_t codes[kXpressSymbolCount];
  BuildHuffmanLengths(freqs, kXpressSymbolCount, kXpressLongestCode, lengths);
  BuildCanonicalCodewords(lengths, kXpressSymbolCount, codes);
  for (unsigned i = 0; i < kXpressSymbolCount / 2; ++i) {
    out[i] = static_cast<uint8_t>(lengths[2 * i] | lengths[2 * i + 1] << 4);
  }
  XpressBitWriter bits(out + kXpressSymbolCount / 2, capacity - kXpressSymbolCount / 2);
  for (const Item& item : items_) {
    if (bits.overflow()) return 0;
    if (item.length == 0) {
      bits.Bits(codes[item.value], lengths[item.value]);
      continue;
    }
    const uint32_t adjusted = item.length - kXpressShortestMatch;
    const unsigned log2Offset = Log2(item.value);
    const unsigned symbol = 256 + (log2Offset << 4) + std::min<uint32_t>(adjusted, 15);
    bits.Bits(codes[symbol], lengths[symbol]);
    // The long length comes before the offset bits: a reader takes it from the bytes after the
    // words it loaded for the symbol and the offset.
    if (adjusted >= 15) {
      if (adjusted - 15 < 255) {
        bits.Byte(static_cast<uint8_t>(adjusted - 15));
      } else {
        bits.Byte(255);
        bits.Word(static_cast<uint16_t>(adjusted));
      }
    }
    bits.Bits(item.value - (1u << log2Offset), log2Offset);
  }
  bits.Bits(codes[kXpressEndSymbol], lengths[kXpressEndSymbol]);
  const size_t written = bits.Finish();
  if (written == 0) return 0;
  return kXpressSymbolCount / 2 + written;
}

}  // namespace vk::imaging
