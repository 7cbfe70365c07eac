/*
 * Turns the raw blob table of one WIM part into lists of resources and blobs with an index by
 * hash. Blobs refer to resources by position, so a resource's id must always equal its index.
 * Parsing handles ordinary entries one by one but gathers the resources of a solid run ahead of
 * its blobs. Tables of further parts can then be merged into the first, which shifts their
 * positions.
 */
#include "imaging/BlobTable.h"

#include <algorithm>
#include <cstring>

#include "platform/LittleEndian.h"

namespace vk::imaging {

using platform::Le16;
using platform::Le32;
using platform::Le64;

std::string Sha1Text(const Sha1& hash) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : hash) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

bool IsZeroHash(const Sha1& hash) {
  return std::all_of(hash.begin(), hash.end(), [](uint8_t b) { return b == 0; });
}

// The result points into `blobs`, so adding blobs, as Merge does, can invalidate it. An unknown
// hash gives null.
const BlobLocation* BlobTable::Find(const Sha1& hash) const {
  auto it = byHash.find(hash);
  return it == byHash.end() ? nullptr : &blobs[it->second];
}

// Appends the other table's resources and shifts every reference by the old count: with 3
// resources here, the other's resource 0 becomes 3. Resources of skipped duplicate blobs are
// appended too, which keeps the numbering simple. Metadata is not taken over; ParseBlobTable
// collects it for part 1 only.
void BlobTable::Merge(BlobTable&& other) {
  const size_t base = resources.size();
  for (ResourceDescriptor& r : other.resources) {
    r.id += base;
    resources.push_back(r);
  }
  for (BlobLocation& blob : other.blobs) {
    if (byHash.count(blob.hash) != 0) continue;
    blob.resource += base;
    byHash.emplace(blob.hash, blobs.size());
    blobs.push_back(blob);
  }
}

namespace {

Error BadEntry(size_t index, const std::string& what) {
  return MakeError("damaged blob table: entry " + std::to_string(index) + " " + what);
}

// Accepts 4 KiB to 64 MiB. A power of two has a single bit set, so clearing its lowest bit with
// size - 1 leaves zero.
bool PowerOfTwoChunk(uint32_t size) {
  return size >= (1u << 12) && size <= (1u << 26) && (size & (size - 1)) == 0;
}

}  // namespace

Result<BlobTable> ParseBlobTable(const std::string& bytes, const WimHeader& header,
                                 platform::RawFile& file, uint64_t fileSize) {
  BlobTable table;
  // Only whole 50-byte entries count: 130 bytes hold two.
  const size_t count = bytes.size() / kBlobEntrySize;
  const auto* base = reinterpret_cast<const uint8_t*>(bytes.data());
  // The resources of the current run of solid entries, in the order their data is concatenated.
  std::vector<size_t> solidRun;
  bool inRun = false;

  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = base + i * kBlobEntrySize;
    ResourceHeader r = ReadResourceHeader(e);
    const uint16_t part = Le16(e + 24);
    BlobLocation blob;
    blob.refCount = Le32(e + 26);
    std::memcpy(blob.hash.data(), e + 30, 20);
    // The solid flag means nothing in files of the older version.
    if (header.version == kVersionDefault) r.flags &= static_cast<uint8_t>(~kResSolid);

    if (r.flags & kResSolid) {
      if (!inRun) {
        // A run starts: its resource entries come first in the file's order of data, wherever
        // they stand in the run.
        inRun = true;
        solidRun.clear();
        // Looks ahead to the end of the run, because a blob may stand before the resource entry it
        // needs. Later entries of the same run reuse the list.
        for (size_t k = i; k < count; ++k) {
          const uint8_t* f = base + k * kBlobEntrySize;
          const ResourceHeader s = ReadResourceHeader(f);
          if (!(s.flags & kResSolid)) break;
          if (s.uncompressedSize != kSolidResourceMarker) continue;
          if (Le16(f + 24) != header.partNumber) continue;
          // The size test guarantees that the 16 header bytes read next belong to the resource.
          if (!ResourceInsideFile(s, fileSize) || s.sizeInWim < kSolidHeaderSize) {
            return BadEntry(k, "places a solid resource outside the file");
          }
          uint8_t raw[kSolidHeaderSize];
          if (Status read = file.ReadAt(s.offset, raw, sizeof raw); !read) return read.error();
          ResourceDescriptor d;
          d.id = table.resources.size();
          // The table keeps a pointer to the file, so the file must outlive it.
          d.file = &file;
          d.fileSize = fileSize;
          d.part = header.partNumber;
          d.offset = s.offset;
          d.sizeInWim = s.sizeInWim;
          d.uncompressedSize = Le64(raw);
          d.chunkSize = Le32(raw + 8);
          const uint32_t format = Le32(raw + 12);
          d.solid = true;
          // The range is checked before the cast, so that no unknown number becomes a Compression
          // value.
          if (format > 3) return BadEntry(k, "names an unknown compression format");
          d.compression = static_cast<Compression>(format);
          if (!PowerOfTwoChunk(d.chunkSize)) {
            return BadEntry(k, "has a solid chunk size of " + std::to_string(d.chunkSize));
          }
          table.resources.push_back(d);
          solidRun.push_back(d.id);
        }
      }
      if (r.uncompressedSize == kSolidResourceMarker) continue;  // the resource itself
      // For a blob in a solid run, sizeInWim holds its uncompressed size and offset its place in
      // the run's joined data.
      if (part != header.partNumber || IsZeroHash(blob.hash) || r.sizeInWim == 0) continue;
      if (r.flags & kResMetadata) return BadEntry(i, "puts an image's metadata in a solid resource");
      // The blob's offset counts through the run's resources one after the other.
      uint64_t offset = r.offset;
      bool placed = false;
      for (size_t id : solidRun) {
        const uint64_t size = table.resources[id].uncompressedSize;
        // Comparing with size - offset avoids an overflow that offset plus length could cause.
        // With resources of 1000 and 500 bytes, a 100-byte blob at 1200 fails here, goes on with
        // offset 200 and fits the second. A blob at exactly 1000 moves on likewise, with offset 0.
        if (offset <= size && r.sizeInWim <= size - offset) {
          blob.resource = id;
          blob.offset = offset;
          placed = true;
          break;
        }
        if (offset < size) break;  // starts inside this resource but runs past its end
        offset -= size;
      }
      if (!placed) return BadEntry(i, "places a blob outside its solid resource");
      blob.size = r.sizeInWim;
    } else {
      // An ordinary entry ends the run, so the next solid entry gathers a new set of resources.
      inRun = false;
      if (part != header.partNumber || IsZeroHash(blob.hash) || r.uncompressedSize == 0) continue;
      if (!ResourceInsideFile(r, fileSize)) return BadEntry(i, "places a resource outside the file");
      ResourceDescriptor d;
      d.id = table.resources.size();
      d.file = &file;
      d.fileSize = fileSize;
      d.part = header.partNumber;
      d.offset = r.offset;
      d.sizeInWim = r.sizeInWim;
      d.uncompressedSize = r.uncompressedSize;
      if (r.flags & kResCompressed) {
        if (header.compression == Compression::None) {
          return BadEntry(i, "is compressed in a file without a compression format");
        }
        d.compression = header.compression;
        d.chunkSize = header.chunkSize;
      } else if (r.sizeInWim != r.uncompressedSize) {
        return BadEntry(i, "is stored uncompressed but has two different sizes");
      }
      table.resources.push_back(d);
      blob.resource = d.id;
      blob.offset = 0;
      blob.size = r.uncompressedSize;
    }

    if (r.flags & kResMetadata) {
      // This test precedes the next one, so that unused entries are dropped instead of reported as
      // shared.
      if (blob.refCount == 0) continue;  // an unused metadata entry, as older tools left them
      if (blob.refCount != 1) return BadEntry(i, "shares an image's metadata");
      if (header.partNumber != 1) continue;
      // Checked before adding, so the list never grows beyond the header's image count.
      if (table.metadata.size() == header.imageCount) {
        return MakeError("damaged blob table: more image metadata entries than the " +
                         std::to_string(header.imageCount) + " images the header lists");
      }
      table.metadata.push_back(blob);
    } else if (table.byHash.count(blob.hash) == 0) {
      // The index is taken before the push, so it is the new blob's position. The first entry with
      // a hash wins.
      table.byHash.emplace(blob.hash, table.blobs.size());
      table.blobs.push_back(blob);
    }
  }
  if (header.partNumber == 1 && table.metadata.size() != header.imageCount) {
    return MakeError("damaged WIM file: the header lists " + std::to_string(header.imageCount) +
                     " images but the blob table has metadata for " +
                     std::to_string(table.metadata.size()));
  }
  return table;
}

}  // namespace vk::imaging
