/*
 * Checks a WIM file from the outside in and returns at the first fault. The integrity table comes
 * first when there is one, then each image's tree with the hashes its entries name, and last the
 * data of the blobs. VerifyReport counts what was passed on the way, and the progress callback
 * hears of the first and last steps.
 */
#include "imaging/WimVerify.h"

#include <algorithm>
#include <vector>

#include "imaging/WimArchive.h"

namespace vk::imaging {

Result<VerifyReport> VerifyWim(
    const std::string& wimPath,
    const std::function<void(const char* step, uint64_t done, uint64_t total)>& progress) {
  auto opened = WimArchive::Open(wimPath);
  if (!opened) return opened.error();
  WimArchive& archive = **opened;
  VerifyReport report;
  report.hadIntegrityTable = archive.HasIntegrityTable();
  if (report.hadIntegrityTable) {
    Status checked = archive.CheckIntegrity([&](uint64_t done, uint64_t total) {
      if (progress) progress("integrity", done, total);
    });
    if (!checked) return checked.error();
  }
  for (uint32_t i = 1; i <= archive.header().imageCount; ++i) {
    auto tree = archive.LoadImage(i);
    if (!tree) return MakeError("image " + std::to_string(i) + ": " + tree.error().text);
    for (size_t e = 0; e < tree->entries.size(); ++e) {
      const ImageEntry& entry = tree->entries[e];
      std::vector<Sha1> hashes{entry.dataHash, entry.reparseHash};
      for (const NamedStream& s : entry.namedStreams) hashes.push_back(s.hash);
      for (const Sha1& h : hashes) {
        // A zero hash means the entry has no data of that kind, so there is nothing to look up.
        if (!IsZeroHash(h) && archive.blobs().Find(h) == nullptr) {
          return MakeError("image " + std::to_string(i) + ": the data of \"" + tree->PathOf(e) +
                           "\" is missing (SHA-1 " + Sha1Text(h) + ")");
        }
      }
    }
    ++report.images;
  }
  // Blobs in the order of their data, so that each chunk is decompressed once.
  std::vector<const BlobLocation*> blobs;
  uint64_t total = 0;
  for (const BlobLocation& b : archive.blobs().blobs) {
    blobs.push_back(&b);
    total += b.size;
  }
  std::sort(blobs.begin(), blobs.end(), [](const BlobLocation* a, const BlobLocation* b) {
    return a->resource != b->resource ? a->resource < b->resource : a->offset < b->offset;
  });
  for (const BlobLocation* b : blobs) {
    // The data itself is dropped here: the callback counts it for the report and the progress, and
    // a fault shows in the status ReadBlob returns.
    Status read = archive.ReadBlob(b->hash, 1 << 20, [&](const uint8_t*, size_t n) {
      report.bytes += n;
      if (progress) progress("blobs", report.bytes, total);
      return Status::Ok();
    });
    if (!read) return read.error();
    ++report.blobs;
  }
  return report;
}

}  // namespace vk::imaging
