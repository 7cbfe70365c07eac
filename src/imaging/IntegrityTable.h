// The integrity table some WIM files carry (the imaging tools write one when asked to check): the
// SHA-1 of every piece of the file from the end of the header to the end of the blob table, so
// that a damaged or tampered file is found before anything is taken from it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imaging/BlobTable.h"
#include "imaging/WimHeader.h"
#include "platform/RawFile.h"
#include "platform/Result.h"

namespace vk::imaging {

struct IntegrityTable {
  uint32_t chunkSize = 0;
  uint64_t checkedEnd = 0;  // the end of the blob table: chunks cover [208, checkedEnd)
  std::vector<Sha1> hashes;
};

// Decodes the integrity table `bytes` (the uncompressed resource) of a file whose header is
// `header`. Fails when it is shorter than its 12-byte head, its size field disagrees with the
// resource or with its count of hashes, its chunk size is zero, the blob table ends inside the
// header, or the count of hashes is not the number of chunks the checked range needs.
Result<IntegrityTable> ParseIntegrityTable(const std::string& bytes, const WimHeader& header);

// Reads the checked range of `file` chunk by chunk and compares each chunk's SHA-1 with the
// table. `progress` (may be empty) is told the bytes checked so far and the total. Fails with a
// text naming the first chunk that differs and its byte range, or when the file cannot be read.
Status VerifyIntegrity(const IntegrityTable& table, platform::RawFile& file,
                       const std::function<void(uint64_t, uint64_t)>& progress);

}  // namespace vk::imaging
