// Writing the integrity table: the SHA-1 of every piece of the file from the end of the header to
// the end of the blob table, so that readers can check the whole file before they trust it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "imaging/IntegrityTable.h"
#include "platform/RawFile.h"
#include "platform/Result.h"

namespace vk::imaging {

// The chunk size the table is written with (the imaging tools use the same).
inline constexpr uint32_t kIntegrityChunkSize = 10u << 20;

// The table's bytes (size, count, chunk size, then the hashes) for the range
// [kWimHeaderSize, checkedEnd) of `file`. Chunks that lie wholly inside
// [kWimHeaderSize, previous->checkedEnd) of a `previous` table of the same chunk size are taken
// from it unread: an update only ever writes past the old end, so they are unchanged.
// `progress` (may be empty) is told the bytes hashed and the bytes to hash. Fails when the file
// cannot be read or the range ends inside the header.
Result<std::string> BuildIntegrityTable(platform::RawFile& file, uint64_t checkedEnd,
                                        const IntegrityTable* previous,
                                        const std::function<void(uint64_t, uint64_t)>& progress);

}  // namespace vk::imaging
