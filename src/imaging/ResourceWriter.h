// Writes one blob as a resource of a WIM file: stored as it is, or cut into chunks that are
// compressed on their own (by several threads at once) behind a table of where each chunk
// begins. A compressed resource that would not be smaller than its data is written stored
// instead, and a chunk that does not shrink is kept as it is, both as the format allows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/BlobTable.h"
#include "imaging/Compressor.h"
#include "imaging/WimHeader.h"
#include "platform/RawFile.h"
#include "platform/Result.h"

namespace vk::imaging {

// Reads `size` bytes from `offset` of a blob's data into `buffer`; all of them or an error.
using BlobReader = std::function<Status(uint64_t offset, uint8_t* buffer, size_t size)>;

struct WrittenResource {
  ResourceHeader header;  // where it went, its stored and data sizes, kResCompressed or not
  Sha1 hash{};            // of the data
};

class ResourceWriter {
 public:
  // A writer for resources of `compression` (None: stored) in chunks of `chunkSize`, using up to
  // `threads` threads (at least one: the caller's). Fails when the library has no compressor for
  // the format or chunk size (LZMS among them), so nothing claims a compression it lacks.
  static Result<std::unique_ptr<ResourceWriter>> Create(Compression compression,
                                                        uint32_t chunkSize, unsigned threads);
  ~ResourceWriter();
  ResourceWriter(const ResourceWriter&) = delete;
  ResourceWriter& operator=(const ResourceWriter&) = delete;

  // Writes the `size` (> 0) bytes that `read` gives as one resource at `offset` of `out`, and
  // hashes them. `progress` (may be empty) is told the bytes done so far of this resource.
  // Fails with the reader's or the file's error; when the data had to be read twice (a stored
  // rewrite) and changed meanwhile, fails saying so. The bytes written past `offset` are then
  // garbage the caller truncates or overwrites.
  Result<WrittenResource> Write(platform::RawFile& out, uint64_t offset, uint64_t size,
                                const BlobReader& read,
                                const std::function<void(uint64_t)>& progress);

  Compression compression() const { return compression_; }
  uint32_t chunkSize() const { return chunkSize_; }

 private:
  class Pool;
  ResourceWriter(Compression compression, uint32_t chunkSize);
  Result<WrittenResource> WriteStored(platform::RawFile& out, uint64_t offset, uint64_t size,
                                      const BlobReader& read,
                                      const std::function<void(uint64_t)>& progress);

  Compression compression_;
  uint32_t chunkSize_;
  std::vector<std::unique_ptr<Compressor>> compressors_;  // one per thread
  std::unique_ptr<Pool> pool_;
  std::vector<uint8_t> input_;
  std::vector<uint8_t> output_;  // per chunk of the batch: chunkSize bytes of room
  std::vector<size_t> outSizes_;
};

}  // namespace vk::imaging
