// An open WIM file — or the parts of a split set — for reading: its header, blob table and image
// information, each image's tree on request, and blobs by their SHA-1.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/BlobTable.h"
#include "imaging/ImageTree.h"
#include "imaging/ResourceReader.h"
#include "imaging/WimHeader.h"
#include "imaging/WimImageInfo.h"
#include "platform/RawFile.h"
#include "platform/Result.h"

namespace vk::imaging {

class WimArchive {
 public:
  // Opens `path` and checks what every later read relies on: the header, the blob table and the
  // XML data. For the first part of a split set (.swm) the other parts are looked for beside it
  // under the names the imaging tools give them (NAME2.swm, NAME3.swm, …) and must carry the
  // same identity and their own part number. Fails with a text naming the file and the fault;
  // nothing is written.
  static Result<std::unique_ptr<WimArchive>> Open(const std::string& path);

  const WimHeader& header() const { return header_; }
  const std::vector<WimImageInfo>& images() const { return images_; }
  const BlobTable& blobs() const { return blobs_; }
  uint64_t fileSize() const { return fileSize_; }

  // The tree of image `index` (1-based), read from its metadata resource after its SHA-1 was
  // checked. Fails for an index outside 1..image count, a damaged or mismatching resource, or a
  // damaged tree.
  Result<ImageTree> LoadImage(uint32_t index);

  // True when the file (or any part of a split set) carries an integrity table.
  bool HasIntegrityTable() const;
  // Checks every part's integrity table against the part's bytes; `progress` (may be empty) is
  // told the bytes checked so far and the total of the parts that have a table. Fails with a text
  // naming the part and the first chunk that does not match, or the fault of a damaged table.
  // A file without a table passes (HasIntegrityTable tells the two apart).
  Status CheckIntegrity(const std::function<void(uint64_t, uint64_t)>& progress);

  // Reads the blob with `hash` in pieces of at most `piece` bytes, each handed to `sink` in
  // order, and checks the SHA-1 of all of it at the end. Fails when the table has no such blob,
  // a read fails, `sink` fails (its status is returned) or the data does not match its hash.
  Status ReadBlob(const Sha1& hash, size_t piece,
                  const std::function<Status(const uint8_t*, size_t)>& sink);

 private:
  WimArchive() = default;
  Status AddPart(const std::string& path, uint16_t expectedPart);

  struct Part {
    std::string path;
    std::unique_ptr<platform::RawFile> file;
    uint64_t size = 0;
    WimHeader header;
  };
  std::vector<Part> parts_;
  WimHeader header_;
  uint64_t fileSize_ = 0;
  BlobTable blobs_;
  std::vector<WimImageInfo> images_;
  ResourceReader reader_;
};

// The file names of the other parts of the split set whose first part is `firstPart`:
// "dir/NAME.swm" gives "dir/NAME2.swm" … "dir/NAME<total>.swm".
std::vector<std::string> SplitPartNames(const std::string& firstPart, uint16_t totalParts);

}  // namespace vk::imaging
