// LZX as WIM files use it: each chunk is one verbatim block of its own (the window is the chunk),
// with x86 call targets translated first, three recent offsets, and the main and length codes
// sent through the pre-code as the decoder expects them.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/Compressor.h"
#include "imaging/MatchFinder.h"

namespace vk::imaging {

class LzxCompressor : public Compressor {
 public:
  explicit LzxCompressor(uint32_t chunkSize);
  size_t Compress(const uint8_t* in, size_t size, uint8_t* out, size_t capacity) override;

 private:
  struct Item {
    uint32_t length;  // 0: a literal
    uint32_t value;   // the literal byte, or the offset slot (low 8 bits) and extra value
    uint32_t extra;
  };
  unsigned windowOrder_;
  unsigned mainSymbols_;
  MatchFinder finder_;
  std::vector<uint8_t> data_;
  std::vector<Item> items_;
};

}  // namespace vk::imaging
