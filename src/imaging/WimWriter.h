// The file side of every change the library makes to a WIM file: blobs written once each (found
// again by their SHA-1), image metadata, and at the end the blob table, the XML data, the
// integrity table and the header.
//
// The two ways a change reaches the disk keep the old file usable until the change is complete:
// - a new file, or a rewritten one, is written into a temporary file beside its path and renamed
//   onto the path only by Commit; until then the temporary file is removed when the writer ends;
// - an update of an existing file (an appended image, a deleted or renamed one) writes only past
//   the file's old end, and rewrites the 208-byte header last, so the old header — and with it
//   the old blob table, XML data and integrity table — stays valid until that one write; a
//   writer that ends without Commit cuts the file back to its old size.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imaging/BlobTable.h"
#include "imaging/IntegrityTable.h"
#include "imaging/ResourceWriter.h"
#include "imaging/WimHeader.h"
#include "imaging/XmlDocument.h"
#include "platform/RawFile.h"
#include "platform/Result.h"

namespace vk::imaging {

// One entry of the blob table as it is written.
struct BlobRecord {
  ResourceHeader resource;
  uint16_t part = 1;
  uint32_t refCount = 0;
  Sha1 hash{};
};

// The chunk size the library writes compressed files with.
inline constexpr uint32_t kDefaultChunkSize = 32768;

class WimWriter {
 public:
  // A new file at `path`, which must not exist yet (nothing is ever overwritten by a capture).
  // Fails when it exists, when its folder does not, or for a compression the library cannot
  // write (LZMS), before anything is created.
  static Result<std::unique_ptr<WimWriter>> CreateNew(const std::string& path,
                                                      Compression compression, unsigned threads);
  // The existing file `path`, opened alone for writing, to be changed in place. New blobs get
  // the file's compression (AddBlob fails for one the library cannot write). Fails for a file
  // that is not a WIM file, a part of a split set, one whose blob table or XML data is
  // compressed or damaged, or one that another program holds open for writing.
  static Result<std::unique_ptr<WimWriter>> OpenExisting(const std::string& path, unsigned threads);
  // A new file that will replace the existing `path` (which the caller has read): written beside
  // it with the compression, chunk size, identity, flags and boot index of `like`.
  static Result<std::unique_ptr<WimWriter>> CreateReplacement(const std::string& path,
                                                              const WimHeader& like,
                                                              unsigned threads);
  ~WimWriter();
  WimWriter(const WimWriter&) = delete;
  WimWriter& operator=(const WimWriter&) = delete;

  const std::string& path() const { return path_; }
  Compression compression() const { return header_.compression; }
  uint32_t imageCount() const { return static_cast<uint32_t>(metadata_.size()); }
  uint32_t headerFlags() const { return header_.flags; }
  void AddHeaderFlags(uint32_t flags) { header_.flags |= flags; }
  bool hasIntegrityTable() const { return !header_.integrityTable.Empty(); }
  XmlElement& xml() { return xml_; }
  const std::vector<BlobRecord>& metadata() const { return metadata_; }
  const std::vector<BlobRecord>& blobs() const { return blobs_; }
  platform::RawFile& file() { return *file_; }
  uint32_t bootIndex() const { return header_.bootIndex; }
  void SetBootIndex(uint32_t index) { header_.bootIndex = index; }

  // The blob with `hash` already in the file (or written by this writer), nullptr when none.
  const BlobRecord* FindBlob(const Sha1& hash) const;
  // True when some blob of the file has `size` bytes of data: only then can a new blob of that
  // size be a duplicate, and only then is it worth hashing before it is written.
  bool HasBlobOfSize(uint64_t size) const { return sizes_.count(size) != 0; }
  // Adds `count` references to the blob `hash`, which must be in the table.
  void Reference(const Sha1& hash, uint32_t count);

  // Stores a blob of `size` (> 0) bytes that `read` gives, unless a blob with its SHA-1 is
  // already there, and gives it `refs` references. `hashFirst`: hash it before writing (when a
  // duplicate is likely), else write it and drop the copy if it turns out to be one. Returns the
  // SHA-1. `progress` (may be empty) is told the bytes of this blob done so far.
  Result<Sha1> AddBlob(uint64_t size, const BlobReader& read, uint32_t refs, bool hashFirst,
                       const std::function<void(uint64_t)>& progress);
  // Copies the resource of `record` from `from` as it is stored (compressed or not) and keeps
  // its entry with the new place. Solid resources cannot be copied this way and are refused.
  Status CopyBlob(platform::RawFile& from, const BlobRecord& record, bool isMetadata);
  // Writes `metadata` (an image's metadata resource) as the next image.
  Status AddImageMetadata(const std::string& metadata);
  // Takes image `index` (1-based) out of the table: its metadata entry, and `refs` references
  // from the blobs it uses (a blob left without references leaves the table).
  Status RemoveImage(uint32_t index, const std::map<Sha1, uint32_t>& refs);

  // Writes the blob table, the XML data and — when `integrity` or the file had one — the
  // integrity table after the data, then the header, and for a new or rewritten file renames
  // it onto its path. `progress` (may be empty) follows the integrity table's hashing. After a
  // failure the writer's destructor restores the old state.
  Status Commit(bool integrity, const std::function<void(uint64_t, uint64_t)>& progress);

 private:
  enum class Kind { New, Existing, Replacement };
  WimWriter() = default;
  // Makes the resource writer for the file's compression; fails for one the library cannot
  // write, which only matters once something is to be compressed.
  Status Prepare(unsigned threads);
  Status WriteAtEnd(const std::string& bytes, ResourceHeader& where);
  void Discard();

  Kind kind_ = Kind::New;
  std::string path_;
  std::string tempPath_;
  std::unique_ptr<platform::RawFile> file_;
  WimHeader header_;
  uint64_t oldSize_ = 0;
  uint64_t end_ = 0;  // where the next resource goes
  std::vector<BlobRecord> blobs_;
  std::vector<BlobRecord> metadata_;
  std::map<Sha1, size_t> byHash_;
  std::map<uint64_t, uint32_t> sizes_;
  XmlElement xml_;
  std::optional<IntegrityTable> oldIntegrity_;
  std::unique_ptr<ResourceWriter> resources_;  // made on first use: copying needs none
  unsigned threads_ = 1;
  bool committed_ = false;
};

// The header's flag for a compression format (0 for none).
uint32_t CompressionFlag(Compression compression);

}  // namespace vk::imaging
