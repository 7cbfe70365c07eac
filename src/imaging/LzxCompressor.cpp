#include "imaging/LzxCompressor.h"

#include <algorithm>
#include <cstring>

#include "imaging/HuffmanEncoder.h"

namespace vk::imaging {

namespace {

constexpr unsigned kLzxVerbatimBlock = 1;
constexpr uint32_t kLzxDefaultBlockSize = 32768;
constexpr int32_t kLzxTranslationSize = 12000000;
constexpr unsigned kLzxShortestMatch = 2;
constexpr unsigned kLzxLongestMatch = 257;
constexpr unsigned kLzxLengthSymbols = 249;
constexpr unsigned kLzxPreSymbols = 20;
constexpr unsigned kLzxLongestMainCode = 16;
constexpr unsigned kLzxLongestPreCode = 15;
constexpr unsigned kLzxMaxMainSymbols = 256 + 50 * 8;
constexpr uint32_t kLzxFarForThree = 4096;

// Where each offset slot's real offsets begin (slots 0-2 are the recent offsets) and how many
// extra bits follow the slot.
constexpr uint32_t kLzxOffsetBase[50] = {
    0,      0,      0,      1,      2,      4,      6,      10,     14,     22,
    30,     46,     62,     94,     126,    190,    254,    382,    510,    766,
    1022,   1534,   2046,   3070,   4094,   6142,   8190,   12286,  16382,  24574,
    32766,  49150,  65534,  98302,  131070, 196606, 262142, 393214, 524286, 655358,
    786430, 917502, 1048574, 1179646, 1310718, 1441790, 1572862, 1703934, 1835006, 1966078};
constexpr uint8_t kLzxFooterBits[50] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,
                                        5,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10, 11, 11,
                                        12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 17, 17, 17,
                                        17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17};

// The slot of a real (not recent) offset: the offset plus two has the slot's pattern in its top
// two bits up to 2^18, past which every slot spans 2^17 offsets.
unsigned LzxOffsetSlot(uint32_t offset) {
  const uint32_t formatted = offset + 2;
  if (formatted >= (1u << 18)) return 36 + (formatted - (1u << 18)) / (1u << 17);
  const unsigned high = 31u - static_cast<unsigned>(__builtin_clz(formatted));
  return 2 * high + ((formatted >> (high - 1)) & 1u);
}

// The translation of x86 call targets that the decoder undoes: after each E8 byte, outside the
// last ten bytes, a relative target that lands inside the pretended 12000000-byte file becomes
// absolute. Positions after a translated (or examined) target are skipped, as in the decoder.
void TranslateCallTargets(uint8_t* data, size_t size) {
  if (size <= 10) return;
  for (size_t i = 0; i < size - 10;) {
    if (data[i] != 0xE8) {
      const void* next = std::memchr(data + i, 0xE8, size - 10 - i);
      if (next == nullptr) break;
      i = static_cast<size_t>(static_cast<const uint8_t*>(next) - data);
    }
    uint8_t* target = data + i + 1;
    const auto relative = static_cast<int32_t>(
        static_cast<uint32_t>(target[0]) | static_cast<uint32_t>(target[1]) << 8 |
        static_cast<uint32_t>(target[2]) << 16 | static_cast<uint32_t>(target[3]) << 24);
    const auto position = static_cast<int32_t>(i);
    if (relative >= -position && relative < kLzxTranslationSize) {
      const int32_t absolute = relative < kLzxTranslationSize - position
                                   ? relative + position
                                   : relative - kLzxTranslationSize;
      const auto v = static_cast<uint32_t>(absolute);
      target[0] = static_cast<uint8_t>(v);
      target[1] = static_cast<uint8_t>(v >> 8);
      target[2] = static_cast<uint8_t>(v >> 16);
      target[3] = static_cast<uint8_t>(v >> 24);
    }
    i += 5;
  }
}

// The LZX bit stream: 16-bit little-endian words filled from their highest bit.
class LzxBitWriter {
 public:
  LzxBitWriter(uint8_t* out, size_t capacity) : start_(out), next_(out), end_(out + capacity) {}
  void Bits(uint32_t bits, unsigned count) {  // count ≤ 17
    buffer_ = (buffer_ << count) | bits;
    count_ += count;
    while (count_ >= 16) {
      count_ -= 16;
      if (end_ - next_ < 2) {
        overflow_ = true;
        return;
      }
      const auto word = static_cast<uint16_t>(buffer_ >> count_);
      next_[0] = static_cast<uint8_t>(word);
      next_[1] = static_cast<uint8_t>(word >> 8);
      next_ += 2;
    }
  }
  size_t Finish() {
    if (count_ != 0) Bits(0, 16 - count_);
    return overflow_ ? 0 : static_cast<size_t>(next_ - start_);
  }
  bool overflow() const { return overflow_; }

 private:
  uint8_t* start_;
  uint8_t* next_;
  uint8_t* end_;
  uint64_t buffer_ = 0;
  unsigned count_ = 0;
  bool overflow_ = false;
};

// Sends `count` codeword lengths through a pre-code of their own, as differences to the previous
// lengths (all zero: each chunk is one block) with runs of zeros shortened.
void WriteLengths(LzxBitWriter& bits, const uint8_t* lengths, unsigned count) {
  struct PreItem {
    uint8_t symbol;
    uint8_t extraBits;
    uint8_t extra;
  };
  std::vector<PreItem> items;
  items.reserve(count);
  uint32_t freqs[kLzxPreSymbols] = {};
  for (unsigned i = 0; i < count;) {
    if (lengths[i] == 0) {
      unsigned run = 1;
      while (i + run < count && lengths[i + run] == 0 && run < 51) ++run;
      if (run >= 20) {
        items.push_back({18, 5, static_cast<uint8_t>(run - 20)});
        ++freqs[18];
        i += run;
        continue;
      }
      if (run >= 4) {
        items.push_back({17, 4, static_cast<uint8_t>(run - 4)});
        ++freqs[17];
        i += run;
        continue;
      }
    }
    // The previous length is 0, so the difference symbol is (17 - length) mod 17.
    const auto symbol = static_cast<uint8_t>((17 - lengths[i]) % 17);
    items.push_back({symbol, 0, 0});
    ++freqs[symbol];
    ++i;
  }
  uint8_t preLengths[kLzxPreSymbols];
  uint32_t preCodes[kLzxPreSymbols];
  BuildHuffmanLengths(freqs, kLzxPreSymbols, kLzxLongestPreCode, preLengths);
  BuildCanonicalCodewords(preLengths, kLzxPreSymbols, preCodes);
  for (uint8_t len : preLengths) bits.Bits(len, 4);
  for (const PreItem& item : items) {
    bits.Bits(preCodes[item.symbol], preLengths[item.symbol]);
    if (item.extraBits) bits.Bits(item.extra, item.extraBits);
  }
}

}  // namespace

LzxCompressor::LzxCompressor(uint32_t chunkSize) : finder_(128, 258) {
  windowOrder_ = 15;
  while ((1u << windowOrder_) < chunkSize) ++windowOrder_;
  // As many slots as the largest offset of the window needs (the decoder counts them alike).
  const uint32_t maxOffset = (1u << windowOrder_) - 3;
  unsigned slots = 30;
  while (slots < 50 && maxOffset >= kLzxOffsetBase[slots]) ++slots;
  mainSymbols_ = 256 + slots * 8;
  data_.resize(chunkSize);
  items_.reserve(chunkSize);
}

size_t LzxCompressor::Compress(const uint8_t* in, size_t size, uint8_t* out, size_t capacity) {
  if (size == 0 || size > data_.size()) return 0;
  std::memcpy(data_.data(), in, size);
  TranslateCallTargets(data_.data(), size);
  const uint8_t* data = data_.data();
  const uint32_t maxOffset = (1u << windowOrder_) - 3;

  // The parse: the longest match from the hash chains against the three recent offsets, which
  // cost no extra bits and win a tie (or lose by one byte), with one step of lazy evaluation.
  items_.clear();
  uint32_t mainFreqs[kLzxMaxMainSymbols] = {};
  uint32_t lengthFreqs[kLzxLengthSymbols] = {};
  uint32_t recent[3] = {1, 1, 1};
  finder_.Reset(data, size);

  struct Choice {
    unsigned length = 0;
    uint32_t offset = 0;
    int recentSlot = -1;
  };
  auto choose = [&](size_t pos) {
    Choice c;
    const auto limit = static_cast<unsigned>(std::min<size_t>(kLzxLongestMatch, size - pos));
    c.length = finder_.Find(pos, limit, std::min<uint32_t>(maxOffset, static_cast<uint32_t>(pos)),
                            c.offset);
    // A three-byte match far back costs about as many bits as three literals.
    if (c.length == 3 && c.offset > kLzxFarForThree) c.length = 0;
    for (int r = 0; r < 3; ++r) {
      if (recent[r] > pos || limit < 3) continue;
      const unsigned len = MatchFinder::MatchLength(data + pos, data + pos - recent[r], limit);
      if (len >= 3 && len + 1 >= c.length && (c.recentSlot < 0 || len > c.length)) {
        c.length = len;
        c.offset = recent[r];
        c.recentSlot = r;
      }
    }
    return c;
  };
  auto literal = [&](size_t pos) {
    items_.push_back({0, data[pos], 0});
    ++mainFreqs[data[pos]];
  };
  auto match = [&](const Choice& c) {
    unsigned slot = 0;
    uint32_t extra = 0;
    if (c.recentSlot >= 0) {
      slot = static_cast<unsigned>(c.recentSlot);
      std::swap(recent[0], recent[slot]);
    } else {
      slot = LzxOffsetSlot(c.offset);
      extra = c.offset - kLzxOffsetBase[slot];
      recent[2] = recent[1];
      recent[1] = recent[0];
      recent[0] = c.offset;
    }
    const unsigned header = std::min(c.length - kLzxShortestMatch, 7u);
    ++mainFreqs[256 + slot * 8 + header];
    if (header == 7) ++lengthFreqs[c.length - kLzxShortestMatch - 7];
    items_.push_back({c.length, slot, extra});
  };

  size_t pos = 0;
  Choice current = choose(0);
  while (pos < size) {
    if (current.length < 3) {
      literal(pos);
      ++pos;
      if (pos < size) current = choose(pos);
      continue;
    }
    if (pos + 1 < size) {
      const Choice next = choose(pos + 1);
      if (next.length > current.length + (current.recentSlot >= 0 ? 1u : 0u)) {
        literal(pos);
        ++pos;
        current = next;
        continue;
      }
    }
    match(current);
    for (size_t p = pos + 2; p < pos + current.length; ++p) finder_.Skip(p);
    pos += current.length;
    if (pos < size) current = choose(pos);
  }

  uint8_t mainLengths[kLzxMaxMainSymbols];
  uint32_t mainCodes[kLzxMaxMainSymbols];
  uint8_t lengthLengths[kLzxLengthSymbols];
  uint32_t lengthCodes[kLzxLengthSymbols];
  BuildHuffmanLengths(mainFreqs, mainSymbols_, kLzxLongestMainCode, mainLengths);
  BuildCanonicalCodewords(mainLengths, mainSymbols_, mainCodes);
  BuildHuffmanLengths(lengthFreqs, kLzxLengthSymbols, kLzxLongestMainCode, lengthLengths);
  BuildCanonicalCodewords(lengthLengths, kLzxLengthSymbols, lengthCodes);

  LzxBitWriter bits(out, capacity);
  bits.Bits(kLzxVerbatimBlock, 3);
  if (size == kLzxDefaultBlockSize) {
    bits.Bits(1, 1);
  } else {
    bits.Bits(0, 1);
    if (windowOrder_ >= 16) {
      bits.Bits(static_cast<uint32_t>(size >> 8) & 0xFFFF, 16);
      bits.Bits(static_cast<uint32_t>(size) & 0xFF, 8);
    } else {
      bits.Bits(static_cast<uint32_t>(size), 16);
    }
  }
  WriteLengths(bits, mainLengths, 256);
  WriteLengths(bits, mainLengths + 256, mainSymbols_ - 256);
  WriteLengths(bits, lengthLengths, kLzxLengthSymbols);
  for (const Item& item : items_) {
    if (bits.overflow()) return 0;
    if (item.length == 0) {
      bits.Bits(mainCodes[item.value], mainLengths[item.value]);
      continue;
    }
    const unsigned header = std::min(item.length - kLzxShortestMatch, 7u);
    const unsigned symbol = 256 + item.value * 8 + header;
    bits.Bits(mainCodes[symbol], mainLengths[symbol]);
    if (header == 7) {
      const unsigned lengthSymbol = item.length - kLzxShortestMatch - 7;
      bits.Bits(lengthCodes[lengthSymbol], lengthLengths[lengthSymbol]);
    }
    if (item.value >= 3) bits.Bits(item.extra, kLzxFooterBits[item.value]);
  }
  return bits.Finish();
}

}  // namespace vk::imaging
