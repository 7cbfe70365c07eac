// XPRESS in its Huffman form as WIM files use it: one code of 512 symbols (256 literals, 256
// match headers) per chunk, sent as 4-bit lengths, then the items in 16-bit words with the long
// match lengths as bytes between them.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/Compressor.h"
#include "imaging/MatchFinder.h"

namespace vk::imaging {

class XpressCompressor : public Compressor {
 public:
  explicit XpressCompressor(uint32_t chunkSize);
  size_t Compress(const uint8_t* in, size_t size, uint8_t* out, size_t capacity) override;

 private:
  struct Item {
    uint32_t length;  // 0: a literal
    uint32_t value;   // the literal byte or the match offset
  };
  MatchFinder finder_;
  std::vector<Item> items_;
};

}  // namespace vk::imaging
