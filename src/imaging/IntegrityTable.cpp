/*
 * Decodes a table of chunk hashes and checks a file against it. ParseIntegrityTable accepts a
 * table only if its hash count fits the range from the end of the header to the end of the blob
 * table. VerifyIntegrity relies on that: it walks the hashes in order, with one running offset
 * that must reach checkedEnd at the last of them.
 */
#include "imaging/IntegrityTable.h"

#include <algorithm>
#include <cstring>

#include "platform/Digest.h"
#include "platform/LittleEndian.h"
#include "platform/Strings.h"

namespace vk::imaging {

namespace {

constexpr size_t kIntegrityHeadSize = 12;
constexpr size_t kReadPiece = 1 << 20;

Error BadTable(const std::string& what) { return MakeError("damaged integrity table: " + what); }

}  // namespace

Result<IntegrityTable> ParseIntegrityTable(const std::string& bytes, const WimHeader& header) {
  if (bytes.size() < kIntegrityHeadSize) return BadTable("it is shorter than its 12-byte head");
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint32_t size = platform::Le32(p);
  const uint32_t entries = platform::Le32(p + 4);
  IntegrityTable table;
  table.chunkSize = platform::Le32(p + 8);
  // The product is taken in 64 bits. In 32 bits, 214748365 hashes would wrap to 4 bytes, and a
  // 16-byte resource would seem to fit. Three hashes need 3 * 20 + 12 = 72 bytes.
  if (size != bytes.size() || size != uint64_t{entries} * 20 + kIntegrityHeadSize) {
    return BadTable("its size does not match its " + std::to_string(entries) + " hashes");
  }
  if (table.chunkSize == 0) return BadTable("its chunk size is zero");
  table.checkedEnd = header.blobTable.offset + header.blobTable.sizeInWim;
  // Keeps the unsigned subtraction below from wrapping.
  if (table.checkedEnd < kWimHeaderSize) return BadTable("the blob table ends inside the header");
  const uint64_t checked = table.checkedEnd - kWimHeaderSize;
  // Rounds up, as the last chunk may be short: 25 bytes in chunks of 10 need 3 hashes.
  const uint64_t chunks = (checked + table.chunkSize - 1) / table.chunkSize;
  if (chunks != entries) {
    return BadTable("it has " + std::to_string(entries) + " hashes where the file needs " +
                    std::to_string(chunks));
  }
  table.hashes.resize(entries);
  for (uint32_t i = 0; i < entries; ++i) {
    std::memcpy(table.hashes[i].data(), p + kIntegrityHeadSize + 20 * size_t{i}, 20);
  }
  return table;
}

Status VerifyIntegrity(const IntegrityTable& table, platform::RawFile& file,
                       const std::function<void(uint64_t, uint64_t)>& progress) {
  const uint64_t total = table.checkedEnd - kWimHeaderSize;
  // At most 1 MiB is held at a time, whatever chunk size the table names. At least one byte is
  // allocated, even for an empty range.
  std::vector<uint8_t> buffer(std::min<uint64_t>(kReadPiece, std::max<uint64_t>(total, 1)));
  uint64_t offset = kWimHeaderSize;
  for (size_t i = 0; i < table.hashes.size(); ++i) {
    // The last chunk is cut off at checkedEnd.
    const uint64_t chunkEnd = std::min<uint64_t>(offset + table.chunkSize, table.checkedEnd);
    platform::Digest digest(platform::Digest::Algorithm::Sha1);
    const uint64_t chunkStart = offset;
    while (offset < chunkEnd) {
      const size_t take = static_cast<size_t>(std::min<uint64_t>(buffer.size(), chunkEnd - offset));
      if (Status read = file.ReadAt(offset, buffer.data(), take); !read) return read;
      digest.Update(buffer.data(), take);
      offset += take;
      if (progress) progress(offset - kWimHeaderSize, total);
    }
    // Both hashes are compared as hex text, ignoring case.
    if (!EqualsNoCase(digest.HexUpper(), Sha1Text(table.hashes[i]))) {
      // The chunk number counts from 1, and the byte range includes its last byte.
      return MakeError("the file fails its integrity check: chunk " + std::to_string(i + 1) +
                       " of " + std::to_string(table.hashes.size()) + " (bytes " +
                       std::to_string(chunkStart) + " to " + std::to_string(chunkEnd - 1) +
                       ") does not match its SHA-1");
    }
  }
  return Status::Ok();
}

}  // namespace vk::imaging
