// One compressor per compression format the library writes; a resource's chunks are each
// compressed on their own, so that a reader can decompress any chunk without the others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "imaging/WimHeader.h"
#include "platform/Result.h"

namespace vk::imaging {

class Compressor {
 public:
  virtual ~Compressor() = default;
  // Compresses `size` bytes (one chunk, at most the chunk size the compressor was made for) into
  // `out`, which has room for `capacity` bytes. Returns the compressed size, or 0 when the result
  // would not fit `capacity` — the caller then stores the chunk as it is, which the format
  // allows for any chunk that does not shrink.
  virtual size_t Compress(const uint8_t* in, size_t size, uint8_t* out, size_t capacity) = 0;
};

// The compressor of `compression` for chunks of `chunkSize` bytes. Fails, with a text naming the
// format, for Compression::None, for a chunk size the format cannot have (XPRESS: 4 KiB to
// 64 KiB, LZX: 32 KiB to 2 MiB, powers of two), and for LZMS, which the library does not write:
// a file is never given a compression its data does not have.
Result<std::unique_ptr<Compressor>> MakeCompressor(Compression compression, uint32_t chunkSize);

}  // namespace vk::imaging
