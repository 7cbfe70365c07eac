// Reads the uncompressed bytes of resources: stored ones directly, compressed ones chunk by
// chunk through their chunk table (the plain layout of offsets, or the solid layout of sizes
// after a 16-byte header). The last chunk decompressed is kept, so that reading a resource's
// blobs in the order of their offsets decompresses each chunk once.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "imaging/BlobTable.h"
#include "imaging/Decompressor.h"
#include "platform/Result.h"

namespace vk::imaging {

class ResourceReader {
 public:
  // Reads `size` bytes from `offset` of the uncompressed data of `r` into `out`. Fails, naming
  // the fault, when the range lies outside the resource, the chunk table is damaged (it does not
  // fit the resource, offsets run backwards or past its end, a chunk is empty or larger than its
  // uncompressed size), a chunk does not decompress, or the file cannot be read.
  Status Read(const ResourceDescriptor& r, uint64_t offset, uint64_t size, uint8_t* out);
  // The whole uncompressed resource, refused when it is larger than `limit` bytes (the callers
  // bound what they hold in memory by the file's size).
  Result<std::string> ReadAll(const ResourceDescriptor& r, uint64_t limit);

 private:
  struct ChunkTable {
    uint64_t dataStart = 0;        // file offset of the first chunk
    std::vector<uint64_t> starts;  // offset of each chunk from dataStart, and the end
  };
  Result<const ChunkTable*> TableOf(const ResourceDescriptor& r);
  Result<Decompressor*> DecompressorFor(Compression compression, uint32_t chunkSize);
  Status LoadChunk(const ResourceDescriptor& r, uint64_t index);

  std::map<size_t, ChunkTable> tables_;
  std::map<std::pair<uint32_t, uint32_t>, std::unique_ptr<Decompressor>> decompressors_;
  std::vector<uint8_t> compressed_;
  std::vector<uint8_t> chunk_;
  size_t chunkResource_ = SIZE_MAX;
  uint64_t chunkIndex_ = UINT64_MAX;
};

}  // namespace vk::imaging
