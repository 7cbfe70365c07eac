// The blob table (lookup table): where each blob — a file's data, a reparse point's data, an
// image's metadata — lies, keyed by the SHA-1 of its uncompressed bytes. A blob has a resource of
// its own, or shares a solid resource with others.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "imaging/WimHeader.h"
#include "platform/RawFile.h"
#include "platform/Result.h"

namespace vk::imaging {

using Sha1 = std::array<uint8_t, 20>;
inline constexpr size_t kBlobEntrySize = 50;
// The uncompressed size that marks a blob table entry as a solid resource rather than a blob.
inline constexpr uint64_t kSolidResourceMarker = 0x100000000ull;

std::string Sha1Text(const Sha1& hash);  // lower-case hexadecimal
bool IsZeroHash(const Sha1& hash);

// A stored resource: its place in its part's file and how its data is compressed.
struct ResourceDescriptor {
  size_t id = 0;                      // position in BlobTable::resources
  platform::RawFile* file = nullptr;  // the part that holds it
  uint64_t fileSize = 0;
  uint16_t part = 1;
  uint64_t offset = 0;
  uint64_t sizeInWim = 0;
  uint64_t uncompressedSize = 0;
  Compression compression = Compression::None;
  uint32_t chunkSize = 0;
  bool solid = false;  // the solid layout: a 16-byte header and a table of chunk sizes
};

struct BlobLocation {
  size_t resource = 0;  // index into BlobTable::resources
  uint64_t offset = 0;  // inside the resource's uncompressed data
  uint64_t size = 0;
  uint32_t refCount = 0;
  Sha1 hash{};
};

// What a solid resource's own header says (read from the file when the table is parsed).
struct SolidHeader {
  uint64_t uncompressedSize = 0;
  uint32_t chunkSize = 0;
  uint32_t compression = 0;
};
inline constexpr size_t kSolidHeaderSize = 16;

struct BlobTable {
  std::vector<ResourceDescriptor> resources;
  std::vector<BlobLocation> blobs;     // file data and reparse data
  std::vector<BlobLocation> metadata;  // one per image, in image order
  std::map<Sha1, size_t> byHash;       // into blobs

  const BlobLocation* Find(const Sha1& hash) const;
  // Adds the blobs and resources of another part of a split set; a blob the table already has
  // is kept as it was.
  void Merge(BlobTable&& other);
};

// Decodes the blob table bytes of one part (`header`, whose file is `file` of `fileSize`
// bytes). Entries of another part, with a zero hash or of size zero are skipped, as are
// duplicates. Fails, naming the entry, when a resource lies outside the file, an uncompressed
// resource's two sizes differ, a compressed resource has no format, a solid resource's header
// is unreadable or impossible, a blob lies outside its solid resource, an image's metadata is in
// a solid resource or referenced more than once, or (first part only) the metadata entries do
// not match the header's image count.
Result<BlobTable> ParseBlobTable(const std::string& bytes, const WimHeader& header,
                                 platform::RawFile& file, uint64_t fileSize);

}  // namespace vk::imaging
