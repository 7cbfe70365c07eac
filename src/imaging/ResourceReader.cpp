/*
 * Serves byte ranges of a resource's uncompressed data. Read passes a stored, non-solid resource
 * straight to the file and walks any other chunk by chunk: LoadChunk finds the chunk's bounds
 * through TableOf, fills chunk_, and Read copies out of it. Chunk tables are cached by resource id
 * and decompressors by format and chunk size for the life of the reader, so an id must keep
 * meaning the same resource. All calls share the buffers and the kept chunk without a lock, so a
 * reader is for one thread at a time.
 */
#include "imaging/ResourceReader.h"

#include <algorithm>
#include <cstring>

#include "platform/LittleEndian.h"

namespace vk::imaging {

namespace {

Error BadResource(const ResourceDescriptor& r, const std::string& what) {
  return MakeError("damaged resource at offset " + std::to_string(r.offset) + ": " + what);
}

// Rounds up, so 100000 bytes in chunks of 32768 make 4 chunks. The chunk size must not be zero.
uint64_t ChunkCount(const ResourceDescriptor& r) {
  return (r.uncompressedSize + r.chunkSize - 1) / r.chunkSize;
}

}  // namespace

Result<const ResourceReader::ChunkTable*> ResourceReader::TableOf(const ResourceDescriptor& r) {
  auto known = tables_.find(r.id);
  if (known != tables_.end()) return &known->second;

  // At least 1 here, because Read returns before loading anything from an empty resource;
  // otherwise chunks - 1 below would wrap.
  const uint64_t chunks = ChunkCount(r);
  // The plain layout lists where chunks 1..n-1 begin, in 8 bytes when the resource is larger
  // than 4 GiB; the solid layout lists every chunk's size in 4 bytes after its header.
  const uint64_t entrySize = (!r.solid && r.uncompressedSize > UINT32_MAX) ? 8 : 4;
  const uint64_t entries = r.solid ? chunks : chunks - 1;
  const uint64_t headerSize = r.solid ? kSolidHeaderSize : 0;
  // Dividing the room, instead of multiplying the count, keeps the comparison free of overflow.
  if (entries > (r.sizeInWim - headerSize) / entrySize) {
    return BadResource(r, "its chunk table is larger than the resource");
  }
  const uint64_t tableSize = entries * entrySize;
  std::vector<uint8_t> raw(static_cast<size_t>(tableSize));
  if (tableSize != 0) {
    if (Status read = r.file->ReadAt(r.offset + headerSize, raw.data(), raw.size()); !read) {
      return read.error();
    }
  }
  ChunkTable table;
  table.dataStart = r.offset + headerSize + tableSize;
  const uint64_t dataSize = r.sizeInWim - headerSize - tableSize;
  table.starts.reserve(static_cast<size_t>(chunks + 1));
  uint64_t position = 0;
  table.starts.push_back(0);
  for (uint64_t i = 0; i < entries; ++i) {
    const uint8_t* e = raw.data() + i * entrySize;
    const uint64_t value = entrySize == 8 ? platform::Le64(e) : platform::Le32(e);
    if (r.solid) {
      position += value;  // no overflow: each size is below 2^32 and there are fewer than 2^32
    } else {
      position = value;
    }
    // A start equal to dataSize passes; the empty chunk it makes is refused by LoadChunk when it
    // is asked for.
    if (position > dataSize) return BadResource(r, "a chunk begins past the end of the resource");
    // The last solid sum is the end of the data, which is added after the loop. Sizes 10, 20 and 5
    // give the starts 0, 10 and 30, then the end 35.
    if (!r.solid || i + 1 < entries) table.starts.push_back(position);
  }
  if (r.solid && position != dataSize) {
    return BadResource(r, "its chunk sizes do not add up to the resource's size");
  }
  table.starts.push_back(dataSize);
  // LoadChunk subtracts neighbouring starts as unsigned numbers, so a decrease would wrap to a
  // huge size. Only plain offsets can fail this, as solid sums never fall.
  for (size_t i = 1; i < table.starts.size(); ++i) {
    if (table.starts[i] < table.starts[i - 1]) return BadResource(r, "its chunk offsets run backwards");
  }
  // A std::map does not move its elements, so the pointer stays valid when tables of other
  // resources are added.
  return &tables_.emplace(r.id, std::move(table)).first->second;
}

// The map owns what is returned. A failure is not remembered, so the next call tries again.
Result<Decompressor*> ResourceReader::DecompressorFor(Compression compression,
                                                      uint32_t chunkSize) {
  const auto key = std::make_pair(static_cast<uint32_t>(compression), chunkSize);
  auto it = decompressors_.find(key);
  if (it != decompressors_.end()) return it->second.get();
  auto made = MakeDecompressor(compression, chunkSize);
  if (!made) return made.error();
  return decompressors_.emplace(key, std::move(*made)).first->second.get();
}

Status ResourceReader::LoadChunk(const ResourceDescriptor& r, uint64_t index) {
  if (chunkResource_ == r.id && chunkIndex_ == index) return Status::Ok();
  // The kept chunk is disowned before chunk_ is touched. If a read or decompression then fails, a
  // later call cannot take the half-filled buffer for good data.
  chunkResource_ = SIZE_MAX;
  auto table = TableOf(r);
  if (!table) return table.error();
  const ChunkTable& t = **table;
  const uint64_t begin = t.starts[static_cast<size_t>(index)];
  const uint64_t stored = t.starts[static_cast<size_t>(index) + 1] - begin;
  // The last chunk holds only the rest: chunk 3 of 100000 bytes in chunks of 32768 has 100000 -
  // 98304 = 1696 bytes.
  const uint64_t usize = std::min<uint64_t>(r.chunkSize, r.uncompressedSize - index * r.chunkSize);
  if (stored == 0 || stored > usize) {
    return BadResource(r, "chunk " + std::to_string(index) + " has an impossible size (" +
                              std::to_string(stored) + " bytes stored for " +
                              std::to_string(usize) + ")");
  }
  chunk_.resize(static_cast<size_t>(usize));
  if (stored == usize) {
    // A chunk that would not shrink is stored as it is.
    if (Status read = r.file->ReadAt(t.dataStart + begin, chunk_.data(), chunk_.size()); !read) {
      return read;
    }
  } else {
    if (r.compression == Compression::None) {
      return BadResource(r, "an uncompressed resource has a shorter chunk");
    }
    auto decompressor = DecompressorFor(r.compression, r.chunkSize);
    if (!decompressor) return decompressor.error();
    compressed_.resize(static_cast<size_t>(stored));
    if (Status read = r.file->ReadAt(t.dataStart + begin, compressed_.data(), compressed_.size());
        !read) {
      return read;
    }
    Status done = (*decompressor)->Decompress(compressed_.data(), compressed_.size(),
                                              chunk_.data(), chunk_.size());
    if (!done) return BadResource(r, "chunk " + std::to_string(index) + ": " + done.error().text);
  }
  chunkResource_ = r.id;
  chunkIndex_ = index;
  return Status::Ok();
}

Status ResourceReader::Read(const ResourceDescriptor& r, uint64_t offset, uint64_t size,
                            uint8_t* out) {
  // Written as a subtraction because offset + size could overflow.
  if (offset > r.uncompressedSize || size > r.uncompressedSize - offset) {
    return BadResource(r, "a read reaches past the end of its data");
  }
  if (size == 0) return Status::Ok();
  if (r.compression == Compression::None && !r.solid) {
    return r.file->ReadAt(r.offset + offset, out, static_cast<size_t>(size));
  }
  while (size > 0) {
    const uint64_t index = offset / r.chunkSize;
    if (Status loaded = LoadChunk(r, index); !loaded) return loaded;
    // Only the first chunk of a read can start at a non-zero position. Reading 100 bytes at 32700
    // with chunks of 32768 takes 68 bytes from chunk 0 and 32 from chunk 1.
    const uint64_t within = offset - index * r.chunkSize;
    const uint64_t take = std::min<uint64_t>(size, chunk_.size() - within);
    std::memcpy(out, chunk_.data() + within, static_cast<size_t>(take));
    out += take;
    offset += take;
    size -= take;
  }
  return Status::Ok();
}

// The limit is tested before the string is allocated, so a damaged size cannot demand huge memory.
Result<std::string> ResourceReader::ReadAll(const ResourceDescriptor& r, uint64_t limit) {
  if (r.uncompressedSize > limit) {
    return BadResource(r, "it claims " + std::to_string(r.uncompressedSize) +
                              " bytes, more than the file can hold");
  }
  std::string bytes(static_cast<size_t>(r.uncompressedSize), '\0');
  if (Status read = Read(r, 0, bytes.size(), reinterpret_cast<uint8_t*>(bytes.data())); !read) {
    return read.error();
  }
  return bytes;
}

}  // namespace vk::imaging
