// The binary range decoder of LZMS. It reads the compressed chunk forwards in 16-bit
// little-endian words and decodes one bit at a time with an adaptive probability: each
// probability is the share of zeros among the last 64 bits decoded with it. A decision (literal or
// match, LZ or delta match, explicit or repeated offset) picks its probability by the last few
// bits decoded for that same decision, its state.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vk::imaging {

struct LzmsProbability {
  // How many of the 64 bits in `recent` are zeros, and the bits themselves, newest lowest. The
  // first 64 bits are taken to be 48 zeros and 16 ones.
  uint32_t zeros = 48;
  uint64_t recent = 0x0000000055555555ull;

  // The chance of a zero in 64ths, kept away from 0 and 64 so that both bits stay possible.
  uint32_t Chance() const {
    if (zeros == 0) return 1;
    if (zeros == 64) return 63;
    return zeros;
  }
  void Update(uint32_t bit) {
    // The oldest bit leaves the window as the new one enters.
    zeros = zeros + static_cast<uint32_t>(recent >> 63) - bit;
    recent = (recent << 1) | bit;
  }
};

class LzmsRangeDecoder {
 public:
  // `size` must be at least 4 (the caller checks): the first two words are the initial code.
  LzmsRangeDecoder(const uint8_t* data, size_t size)
      : next_(data + 4),
        end_(data + size),
        code_(static_cast<uint32_t>(Word(data)) << 16 | Word(data + 2)) {}

  // Decodes one bit with probabilities[state] and moves `state` on: it keeps the last bits of
  // this decision, as many as `kStates` (a power of two) allows. Past the end of the input the
  // code is filled with zeros; a damaged stream then decodes to some bits, never out of bounds.
  template <uint32_t kStates>
  uint32_t Decode(LzmsProbability* probabilities, uint32_t& state) {
    LzmsProbability& p = probabilities[state];
    if ((range_ & 0xFFFF0000u) == 0) {
      range_ <<= 16;
      code_ <<= 16;
      if (end_ - next_ >= 2) {
        code_ |= Word(next_);
        next_ += 2;
      }
    }
    const uint32_t bound = (range_ >> 6) * p.Chance();
    uint32_t bit = 0;
    if (code_ < bound) {
      range_ = bound;
    } else {
      range_ -= bound;
      code_ -= bound;
      bit = 1;
    }
    p.Update(bit);
    state = ((state << 1) | bit) & (kStates - 1);
    return bit;
  }

 private:
  static uint32_t Word(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8); }

  const uint8_t* next_;
  const uint8_t* end_;
  uint32_t range_ = 0xFFFFFFFFu;
  uint32_t code_;
};

}  // namespace vk::imaging
