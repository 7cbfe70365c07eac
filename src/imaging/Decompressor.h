// One decompressor per compression format; a resource's chunks are each decompressed on their
// own (a chunk never refers to another).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "imaging/WimHeader.h"
#include "platform/Result.h"

namespace vk::imaging {

class Decompressor {
 public:
  virtual ~Decompressor() = default;
  // Decompresses `in` (one chunk) into exactly `outSize` bytes at `out`. Fails with a text naming
  // the format when the data is damaged: a code that is not a valid Huffman code, a match that
  // reaches before the start or past the end of the chunk, input that ends too early. Never reads
  // or writes outside the two buffers, and ends for every input.
  virtual Status Decompress(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize) = 0;
};

// The decompressor of `compression` for chunks of at most `chunkSize` bytes. Fails for
// Compression::None, for a chunk size the format cannot have (XPRESS: up to 64 KiB, LZX: up to
// 2 MiB, LZMS: up to 64 MiB) and for a format the library cannot decompress.
Result<std::unique_ptr<Decompressor>> MakeDecompressor(Compression compression, uint32_t chunkSize);

}  // namespace vk::imaging
