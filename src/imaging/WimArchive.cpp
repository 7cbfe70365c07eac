/*
 * Opens a WIM file, with the other parts if it is split, and serves later reads from the tables
 * gathered then. Open runs AddPart for part 1 first, because its header fixes the identity and
 * part count that the others are compared with, and their blob tables are merged into one.
 * LoadImage and ReadBlob find a location in that merged table, fetch the bytes through the shared
 * reader and compare their SHA-1. CheckIntegrity goes another way, hashing each part's raw file
 * against that part's own table.
 */
#include "imaging/WimArchive.h"

#include <algorithm>

#include "imaging/IntegrityTable.h"
#include "platform/Digest.h"
#include "platform/Strings.h"

namespace vk::imaging {

namespace {

// A metadata resource may legitimately expand far beyond its stored size (many empty files with
// long names), but not without bound: as the reference tool does, 512 times the file's size.
constexpr uint64_t kMetadataExpansion = 512;

Error InFile(const std::string& path, const Error& error) {
  return Error{error.code, path + ": " + error.text};
}

// The reader keeps chunk tables and the last chunk by resource number; the resources the header
// places (each part's blob table, XML data and integrity table) take numbers from the top, which
// the blob table's own never reach.
enum class HeaderResource : size_t { BlobTable = 0, Xml = 1, Integrity = 2 };
// Each part takes three consecutive numbers, so no two header resources share one: part 1 gets
// SIZE_MAX - 4 to SIZE_MAX - 6, part 2 goes on at SIZE_MAX - 7. A shared number would let the
// reader answer for one resource with the cached chunks of another.
size_t HeaderResourceId(uint16_t part, HeaderResource kind) {
  return SIZE_MAX - 1 - 3 * size_t{part} - static_cast<size_t>(kind);
}

ResourceDescriptor DescriptorOf(const ResourceHeader& r, const WimHeader& header,
                                platform::RawFile* file, uint64_t fileSize, size_t id) {
  ResourceDescriptor d;
  d.id = id;
  d.file = file;
  d.fileSize = fileSize;
  d.offset = r.offset;
  d.sizeInWim = r.sizeInWim;
  // For a resource stored as it is, the stored size is also the full size, so the header's
  // separate uncompressed size is not consulted. Compression and chunk size then keep their
  // defaults.
  d.uncompressedSize = (r.flags & kResCompressed) ? r.uncompressedSize : r.sizeInWim;
  if (r.flags & kResCompressed) {
    d.compression = header.compression;
    d.chunkSize = header.chunkSize;
  }
  return d;
}

}  // namespace

std::vector<std::string> SplitPartNames(const std::string& firstPart, uint16_t totalParts) {
  std::string stem = firstPart;
  std::string extension;
  const size_t dot = firstPart.find_last_of('.');
  const size_t slash = firstPart.find_last_of("/\\");
  // A dot counts as the start of an extension only after the last slash: "a.b/disk" has none and
  // gives "a.b/disk2", while "a.b/disk.swm" gives "a.b/disk2.swm".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    stem = firstPart.substr(0, dot);
    extension = firstPart.substr(dot);
  }
  std::vector<std::string> names;
  for (uint16_t part = 2; part <= totalParts; ++part) {
    names.push_back(stem + std::to_string(part) + extension);
  }
  return names;
}

// Opens one part, checks its header and adds its blobs to the archive. Part 1 must be added before
// the others, since they are compared with header_, which is set at the end of that first call.
Status WimArchive::AddPart(const std::string& path, uint16_t expectedPart) {
  auto file = platform::RawFile::Open(path, platform::RawFile::Mode::Read);
  if (!file) return InFile(path, file.error());
  auto size = (*file)->Size();
  if (!size) return InFile(path, size.error());
  std::string bytes(kWimHeaderSize, '\0');
  // A file shorter than a header is not read at all; ParseWimHeader then gets zeros together with
  // the real size.
  if (*size >= kWimHeaderSize) {
    if (Status read = (*file)->ReadAt(0, bytes.data(), bytes.size()); !read) {
      return InFile(path, read.error());
    }
  }
  auto header = ParseWimHeader(bytes, *size);
  if (!header) return InFile(path, header.error());
  if (expectedPart != 1) {
    if (header->guid != header_.guid || header->totalParts != header_.totalParts) {
      return MakeError(path + ": this part belongs to another split set");
    }
    if (header->partNumber != expectedPart) {
      return MakeError(path + ": part " + std::to_string(header->partNumber) + " where part " +
                       std::to_string(expectedPart) + " was expected");
    }
  } else if (header->partNumber != 1) {
    return MakeError(path + ": part " + std::to_string(header->partNumber) + " of " +
                     std::to_string(header->totalParts) +
                     " of a split set; open its first part instead");
  }
  if (header->flags & kHdrWriteInProgress) {
    return MakeError(path + ": the file was left half-written (its write-in-progress mark is set)");
  }
  Part part;
  part.path = path;
  part.file = std::move(*file);
  part.size = *size;
  part.header = *header;
  // The part is stored before its table is read because the descriptors carry a bare pointer to
  // its file. The RawFile sits behind a unique_ptr, so the pointer stays good when parts_ grows
  // and moves its elements.
  parts_.push_back(std::move(part));
  platform::RawFile* raw = parts_.back().file.get();

  // The blob table is normally stored as it is; a compressed one is bounded like metadata.
  const ResourceDescriptor tableResource = DescriptorOf(header->blobTable, *header, raw, *size,
                                                         HeaderResourceId(expectedPart, HeaderResource::BlobTable));
  auto tableBytes = reader_.ReadAll(tableResource, *size * kMetadataExpansion);
  if (!tableBytes) return InFile(path, tableBytes.error());
  auto table = ParseBlobTable(*tableBytes, *header, *raw, *size);
  if (!table) return InFile(path, table.error());
  // header_ and fileSize_ stay those of part 1; later parts contribute blobs alone. The limits in
  // Open and LoadImage that use fileSize_ therefore go by the first part's size, not by the whole
  // set's.
  if (expectedPart == 1) {
    header_ = *header;
    fileSize_ = *size;
    blobs_ = std::move(*table);
  } else {
    blobs_.Merge(std::move(*table));
  }
  return Status::Ok();
}

Result<std::unique_ptr<WimArchive>> WimArchive::Open(const std::string& path) {
  std::unique_ptr<WimArchive> archive(new WimArchive());
  if (Status first = archive->AddPart(path, 1); !first) return first.error();
  // Later AddPart calls do not assign header_ again, so this reference keeps showing part 1's
  // header throughout.
  const WimHeader& h = archive->header_;
  if (h.totalParts > 1) {
    const std::vector<std::string> others = SplitPartNames(path, h.totalParts);
    for (size_t i = 0; i < others.size(); ++i) {
      // The list starts with part 2, so others[0] is expected to carry part number 2.
      if (Status part = archive->AddPart(others[i], static_cast<uint16_t>(i + 2)); !part) {
        return part.error();
      }
    }
  }
  // The XML data: UTF-16 text, at most twice the file's size of characters is absurd already.
  platform::RawFile* first = archive->parts_.front().file.get();
  const ResourceDescriptor xml = DescriptorOf(h.xmlData, h, first, archive->fileSize_,
                                                HeaderResourceId(1, HeaderResource::Xml));
  // Twice the file's size in characters, at two bytes each, makes the factor four.
  auto xmlBytes = archive->reader_.ReadAll(xml, archive->fileSize_ * 4);
  if (!xmlBytes) return InFile(path, xmlBytes.error());
  auto images = ParseWimXml(*xmlBytes, h.imageCount);
  if (!images) return InFile(path, images.error());
  archive->images_ = std::move(*images);
  return archive;
}

// Images are numbered from 1 while the metadata list starts at 0, hence index - 1 below. The
// claimed size is bounded before the buffer is allocated, so a damaged table cannot ask for an
// arbitrary amount of memory.
Result<ImageTree> WimArchive::LoadImage(uint32_t index) {
  if (index < 1 || index > blobs_.metadata.size()) {
    return MakeError(kErrInvalidParameter, "there is no image " + std::to_string(index) +
                                               " (the file has " +
                                               std::to_string(blobs_.metadata.size()) + ")");
  }
  const BlobLocation& blob = blobs_.metadata[index - 1];
  const ResourceDescriptor& resource = blobs_.resources[blob.resource];
  if (blob.size > fileSize_ * kMetadataExpansion) {
    return MakeError("damaged WIM file: image " + std::to_string(index) +
                     "'s metadata claims more bytes than the file can hold");
  }
  std::string bytes(static_cast<size_t>(blob.size), '\0');
  if (Status read = reader_.Read(resource, blob.offset, blob.size,
                                 reinterpret_cast<uint8_t*>(bytes.data()));
      !read) {
    return read.error();
  }
  // The hash is compared before parsing, so altered bytes are reported as a mismatch rather than
  // as some odd fault in the tree. Case is ignored because both sides are hex text.
  if (!EqualsNoCase(platform::Sha1Hex(bytes), Sha1Text(blob.hash))) {
    return MakeError("damaged WIM file: image " + std::to_string(index) +
                     "'s metadata does not match its SHA-1");
  }
  return ParseImageTree(bytes);
}

bool WimArchive::HasIntegrityTable() const {
  return std::any_of(parts_.begin(), parts_.end(),
                     [](const Part& part) { return !part.header.integrityTable.Empty(); });
}

Status WimArchive::CheckIntegrity(const std::function<void(uint64_t, uint64_t)>& progress) {
  // The tables first, so that the progress knows the whole amount before any chunk is read.
  std::vector<std::pair<const Part*, IntegrityTable>> tables;
  uint64_t total = 0;
  for (size_t i = 0; i < parts_.size(); ++i) {
    const Part& part = parts_[i];
    if (part.header.integrityTable.Empty()) continue;
    // parts_ is filled in part order, so i + 1 is the part number that HeaderResourceId expects.
    const ResourceDescriptor resource =
        DescriptorOf(part.header.integrityTable, part.header, part.file.get(), part.size,
                     HeaderResourceId(static_cast<uint16_t>(i + 1), HeaderResource::Integrity));
    // Twenty bytes per hashed chunk of at least one byte: never more than the file's size.
    auto bytes = reader_.ReadAll(resource, part.size);
    if (!bytes) return InFile(part.path, bytes.error());
    auto table = ParseIntegrityTable(*bytes, part.header);
    if (!table) return InFile(part.path, table.error());
    // checkedEnd is counted from the start of the file and the header is not among the checked
    // bytes, so it is taken off. The same difference is added to `before` below; the two must
    // agree for the progress to end at the total.
    total += table->checkedEnd - kWimHeaderSize;
    tables.emplace_back(&part, std::move(*table));
  }
  uint64_t before = 0;
  for (const auto& [part, table] : tables) {
    // VerifyIntegrity reports within one part. Adding the bytes of the parts already finished
    // turns that into progress over the set, and its own total is ignored in favour of the sum.
    Status verified = VerifyIntegrity(table, *part->file, [&](uint64_t done, uint64_t) {
      if (progress) progress(before + done, total);
    });
    if (!verified) return InFile(part->path, verified.error());
    before += table.checkedEnd - kWimHeaderSize;
  }
  return Status::Ok();
}

// The SHA-1 is known only after the last piece, so `sink` has already received all the data when a
// mismatch is reported. A caller must treat what it got as provisional until this returns Ok.
Status WimArchive::ReadBlob(const Sha1& hash, size_t piece,
                            const std::function<Status(const uint8_t*, size_t)>& sink) {
  const BlobLocation* blob = blobs_.Find(hash);
  if (blob == nullptr) {
    return MakeError("damaged WIM file: no blob with SHA-1 " + Sha1Text(hash) +
                     (header_.totalParts > 1 ? " in any part of the split set" : ""));
  }
  const ResourceDescriptor& resource = blobs_.resources[blob->resource];
  platform::Digest digest(platform::Digest::Algorithm::Sha1);
  // The buffer is no larger than the blob: a 10-byte blob read with a 1 MiB piece gets 10 bytes.
  // `piece` must be at least 1, since the loop advances by the buffer's size. An empty blob never
  // reaches `sink`, but its hash is still compared.
  std::vector<uint8_t> buffer(std::min<uint64_t>(piece, std::max<uint64_t>(blob->size, 1)));
  for (uint64_t done = 0; done < blob->size;) {
    const size_t take = static_cast<size_t>(std::min<uint64_t>(buffer.size(), blob->size - done));
    // blob->offset is the blob's place within its resource's uncompressed data, not within the
    // file; the reader finds the file position from the descriptor.
    if (Status read = reader_.Read(resource, blob->offset + done, take, buffer.data()); !read) {
      return read;
    }
    digest.Update(buffer.data(), take);
    if (Status given = sink(buffer.data(), take); !given) return given;
    done += take;
  }
  if (!EqualsNoCase(digest.HexUpper(), Sha1Text(hash))) {
    return MakeError("damaged WIM file: the data of blob " + Sha1Text(hash) +
                     " does not match its SHA-1");
  }
  return Status::Ok();
}

}  // namespace vk::imaging
