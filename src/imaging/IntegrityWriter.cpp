/*
 * Builds the bytes of an integrity table for a file, laid out as ParseIntegrityTable reads them.
 * Each chunk's hash is either copied from a previous table or computed by reading the file in
 * pieces, then stored at its place after the 12-byte head.
 */
#include "imaging/IntegrityWriter.h"

#include <algorithm>
#include <vector>

#include "imaging/Sha1Hasher.h"
#include "platform/LittleEndian.h"

namespace vk::imaging {

Result<std::string> BuildIntegrityTable(platform::RawFile& file, uint64_t checkedEnd,
                                        const IntegrityTable* previous,
                                        const std::function<void(uint64_t, uint64_t)>& progress) {
  if (checkedEnd < kWimHeaderSize) return MakeError("the blob table ends inside the header");
  const uint64_t range = checkedEnd - kWimHeaderSize;
  // Rounds up: a range of 25 MiB gives 3 chunks and a table of 12 + 60 = 72 bytes.
  const uint64_t chunks = (range + kIntegrityChunkSize - 1) / kIntegrityChunkSize;
  // The table stores its own size in 32 bits.
  if (12 + 20 * chunks > UINT32_MAX) return MakeError("the file is too large for an integrity table");
  std::string table(static_cast<size_t>(12 + 20 * chunks), '\0');
  auto* p = reinterpret_cast<uint8_t*>(table.data());
  platform::StoreLe32(p, static_cast<uint32_t>(table.size()));
  platform::StoreLe32(p + 4, static_cast<uint32_t>(chunks));
  platform::StoreLe32(p + 8, kIntegrityChunkSize);

  const bool reusable = previous != nullptr && previous->chunkSize == kIntegrityChunkSize;
  std::vector<uint8_t> buffer(std::min<uint64_t>(1u << 20, std::max<uint64_t>(range, 1)));
  Sha1Hasher hasher;
  for (uint64_t i = 0; i < chunks; ++i) {
    const uint64_t start = kWimHeaderSize + i * kIntegrityChunkSize;
    const uint64_t end = std::min<uint64_t>(start + kIntegrityChunkSize, checkedEnd);
    Sha1 hash{};
    // Only full chunks are reused. The old table's last hash may cover a shorter piece, which the
    // checkedEnd test excludes, and a chunk that is short now may have been longer then.
    if (reusable && i < previous->hashes.size() && end <= previous->checkedEnd &&
        end - start == kIntegrityChunkSize) {
      hash = previous->hashes[i];
    } else {
      for (uint64_t at = start; at < end;) {
        const size_t take = static_cast<size_t>(std::min<uint64_t>(buffer.size(), end - at));
        if (Status read = file.ReadAt(at, buffer.data(), take); !read) return read.error();
        hasher.Update(buffer.data(), take);
        at += take;
        if (progress) progress(at - kWimHeaderSize, range);
      }
      // The same hasher goes on to the next chunk, so Final must leave it ready for new data.
      hash = hasher.Final();
    }
    std::copy(hash.begin(), hash.end(), p + 12 + 20 * i);
  }
  return table;
}

}  // namespace vk::imaging
