/*
 * Writes WIM files in three ways: a new file, a replacement for an existing one, or changes
 * appended to an existing one. Resources go to end_, while metadata_, blobs_ and xml_ record in
 * memory what the file will list. Commit writes the blob table, the XML data and an integrity
 * table if wanted, and then the header that makes them count. Without a finished Commit the
 * destructor undoes the work: it cuts an existing file back to oldSize_ or removes the temporary
 * file.
 */
#include "imaging/WimWriter.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "imaging/IntegrityWriter.h"
#include "imaging/Sha1Hasher.h"
#include "imaging/XmlWriter.h"
#include "platform/FileSystem.h"
#include "platform/LittleEndian.h"
#include "platform/Strings.h"

namespace vk::imaging {

namespace {

// Keeps the trailing delimiter: "images/a.wim" gives "images/", and a bare "a.wim" gives ".".
std::string FolderOf(const std::string& path) {
  size_t cut = path.size();
  while (cut > 0 && !platform::IsPathDelim(path[cut - 1])) --cut;
  return cut == 0 ? std::string(".") : path.substr(0, cut);
}

std::string NameOf(const std::string& path) {
  size_t cut = path.size();
  while (cut > 0 && !platform::IsPathDelim(path[cut - 1])) --cut;
  return path.substr(cut);
}

void StoreResourceHeader(uint8_t* p, const ResourceHeader& r) {
  // The size is stored first because it fills all eight bytes; its top byte is then replaced by
  // the flags. The other order would erase them.
  platform::StoreLe64(p, r.sizeInWim & 0x00FFFFFFFFFFFFFFull);
  p[7] = r.flags;
  platform::StoreLe64(p + 8, r.offset);
  platform::StoreLe64(p + 16, r.uncompressedSize);
}

// Reads a resource that is stored uncompressed. An empty header gives an empty string, not an
// error, and leaves the caller to judge it.
Result<std::string> ReadStoredResource(platform::RawFile& file, const ResourceHeader& r,
                                       uint64_t fileSize, const char* what) {
  if (r.Empty()) return std::string();
  if (r.flags & kResCompressed) {
    return MakeError(std::string("the file's ") + what + " is compressed, which this program "
                     "does not update");
  }
  // The 2 GiB limit holds before the buffer is made, so a damaged size cannot cause a huge
  // allocation.
  if (!ResourceInsideFile(r, fileSize) || r.sizeInWim > (uint64_t{1} << 31)) {
    return MakeError(std::string("the file's ") + what + " lies outside the file");
  }
  std::string bytes(static_cast<size_t>(r.sizeInWim), '\0');
  if (Status read = file.ReadAt(r.offset, bytes.data(), bytes.size()); !read) return read.error();
  return bytes;
}

}  // namespace

uint32_t CompressionFlag(Compression compression) {
  switch (compression) {
    case Compression::Xpress: return kHdrCompression | kHdrCompressXpress;
    case Compression::Lzx: return kHdrCompression | kHdrCompressLzx;
    case Compression::Lzms: return kHdrCompression | kHdrCompressLzms;
    case Compression::None: break;
  }
  return 0;
}

Status WimWriter::Prepare(unsigned threads) {
  // Does its work once; later calls keep the first ResourceWriter and its thread count.
  // OpenExisting and CreateReplacement leave this to the first AddBlob or AddImageMetadata that
  // writes, so copying or removing needs no ResourceWriter.
  if (resources_) return Status::Ok();
  const uint32_t chunk = header_.compression == Compression::None ? kDefaultChunkSize
                                                                  : header_.chunkSize;
  auto resources = ResourceWriter::Create(header_.compression, chunk, threads);
  if (!resources) return resources.error();
  resources_ = std::move(*resources);
  return Status::Ok();
}

Result<std::unique_ptr<WimWriter>> WimWriter::CreateNew(const std::string& path,
                                                        Compression compression,
                                                        unsigned threads) {
  if (platform::PathExists(path)) {
    return MakeError(kErrAlreadyExists, path + " already exists; nothing was written");
  }
  std::unique_ptr<WimWriter> w(new WimWriter());
  w->kind_ = Kind::New;
  w->path_ = path;
  w->header_.version = kVersionDefault;
  w->header_.compression = compression;
  w->header_.flags = CompressionFlag(compression);
  w->header_.chunkSize = compression == Compression::None ? 0 : kDefaultChunkSize;
  std::random_device random;
  for (size_t i = 0; i < w->header_.guid.size(); i += 4) {
    const uint32_t v = random();
    std::memcpy(w->header_.guid.data() + i, &v, 4);
  }
  if (Status prepared = w->Prepare(threads); !prepared) return prepared.error();
  w->xml_ = NewWimXml();
  // The temporary file lies in the target's own folder, so Commit can rename it without moving
  // data between file systems.
  auto temp = platform::CreateUniqueFile(FolderOf(path), "." + NameOf(path) + ".partial-");
  if (!temp) return temp.error();
  w->tempPath_ = *temp;
  auto file = platform::RawFile::Open(w->tempPath_, platform::RawFile::Mode::ReadWrite);
  if (!file) return file.error();  // the destructor removes the temporary file
  w->file_ = std::move(*file);
  w->end_ = kWimHeaderSize;
  return w;
}

// Takes over the compression, chunk size, GUID and boot index of `like`, but not the places of its
// resources, which belong to the old file. The version becomes the default one, which fits because
// CopyBlob refuses solid resources.
Result<std::unique_ptr<WimWriter>> WimWriter::CreateReplacement(const std::string& path,
                                                                const WimHeader& like,
                                                                unsigned threads) {
  std::unique_ptr<WimWriter> w(new WimWriter());
  w->kind_ = Kind::Replacement;
  w->path_ = path;
  w->header_ = like;
  w->header_.version = kVersionDefault;
  w->header_.blobTable = {};
  w->header_.xmlData = {};
  w->header_.integrityTable = {};
  w->header_.bootMetadata = {};
  w->threads_ = threads;
  w->xml_ = NewWimXml();
  auto temp = platform::CreateUniqueFile(FolderOf(path), "." + NameOf(path) + ".partial-");
  if (!temp) return temp.error();
  w->tempPath_ = *temp;
  auto file = platform::RawFile::Open(w->tempPath_, platform::RawFile::Mode::ReadWrite);
  if (!file) return file.error();
  w->file_ = std::move(*file);
  w->end_ = kWimHeaderSize;
  return w;
}

Result<std::unique_ptr<WimWriter>> WimWriter::OpenExisting(const std::string& path,
                                                           unsigned threads) {
  auto file = platform::RawFile::Open(path, platform::RawFile::Mode::ReadWrite);
  if (!file) return file.error();
  auto size = (*file)->Size();
  if (!size) return size.error();
  std::string head(std::min<uint64_t>(*size, kWimHeaderSize), '\0');
  if (Status read = (*file)->ReadAt(0, head.data(), head.size()); !read) return read.error();
  auto header = ParseWimHeader(head, *size);
  if (!header) return MakeError(path + ": " + header.error().text);
  if (header->totalParts != 1) {
    return MakeError(path + " is part of a split set, which this program does not change");
  }

  std::unique_ptr<WimWriter> w(new WimWriter());
  w->kind_ = Kind::Existing;
  w->path_ = path;
  w->header_ = *header;
  w->oldSize_ = *size;
  w->end_ = *size;
  auto table = ReadStoredResource(**file, header->blobTable, *size, "blob table");
  if (!table) return MakeError(path + ": " + table.error().text);
  if (table->size() % kBlobEntrySize != 0) {
    return MakeError(path + ": the blob table's size is not a whole number of entries");
  }
  for (size_t at = 0; at < table->size(); at += kBlobEntrySize) {
    const auto* p = reinterpret_cast<const uint8_t*>(table->data()) + at;
    BlobRecord r;
    r.resource = ReadResourceHeader(p);
    r.part = platform::Le16(p + 24);
    r.refCount = platform::Le32(p + 26);
    std::memcpy(r.hash.data(), p + 30, 20);
    // Metadata entries stand in image order, so the position in metadata_ is the image index minus
    // 1. Entries with a zero count belong to no image and are dropped.
    if (r.resource.flags & kResMetadata) {
      if (r.refCount != 0) w->metadata_.push_back(r);
      continue;
    }
    // Solid resources (size marker 2^32 without a hash) are kept as they are, with their blobs.
    if (IsZeroHash(r.hash) && !(r.resource.flags & kResSolid)) continue;
    // Entries without a hash stay out of byHash_, or the first would hide the rest; they are kept
    // for Commit to write back.
    if (!IsZeroHash(r.hash)) {
      if (w->byHash_.count(r.hash)) continue;
      // byHash_ holds positions, not pointers, so they stay right as blobs_ grows; entries are
      // therefore not to be erased from blobs_.
      w->byHash_[r.hash] = w->blobs_.size();
      ++w->sizes_[r.resource.uncompressedSize];
    }
    w->blobs_.push_back(r);
  }
  // RemoveImage finds an image by its position, so a count that disagrees with the header is
  // refused.
  if (w->metadata_.size() != header->imageCount) {
    return MakeError(path + ": the blob table lists " + std::to_string(w->metadata_.size()) +
                     " images, the header " + std::to_string(header->imageCount));
  }
  auto xml = ReadStoredResource(**file, header->xmlData, *size, "XML data");
  if (!xml) return MakeError(path + ": " + xml.error().text);
  auto tree = ParseWimXmlTree(*xml);
  if (!tree) return MakeError(path + ": " + tree.error().text);
  w->xml_ = std::move(*tree);
  if (!header->integrityTable.Empty()) {
    auto integrity = ReadStoredResource(**file, header->integrityTable, *size, "integrity table");
    if (integrity) {
      auto parsed = ParseIntegrityTable(*integrity, *header);
      // A damaged old table is not reused; a new one is computed in full.
      if (parsed) w->oldIntegrity_ = std::move(*parsed);
    }
  }
  w->file_ = std::move(*file);
  w->threads_ = threads;
  return w;
}

WimWriter::~WimWriter() {
  if (!committed_) Discard();
}

void WimWriter::Discard() {
  if (kind_ == Kind::Existing) {
    if (file_) {
      // Only bytes past the old end were written; cutting them off restores the old file.
      IgnoreFailure(file_->SetSize(oldSize_),
                    "the old header is still the valid one, so bytes left past the old end are "
                    "unused space");
    }
    return;
  }
  file_.reset();
  if (!tempPath_.empty()) {
    IgnoreFailure(platform::RemoveFile(tempPath_),
                  "a temporary file that cannot be removed is left beside the target, which "
                  "stays unchanged");
  }
}

// Null for an unknown hash. Blobs whose count has fallen to 0 are found too, so their data can be
// used again before Commit. Do not keep the pointer across a call that adds a blob.
const BlobRecord* WimWriter::FindBlob(const Sha1& hash) const {
  auto it = byHash_.find(hash);
  return it == byHash_.end() ? nullptr : &blobs_[it->second];
}

void WimWriter::Reference(const Sha1& hash, uint32_t count) {
  auto it = byHash_.find(hash);
  if (it != byHash_.end()) blobs_[it->second].refCount += count;
}

// Stores a blob or adds `refs` to one already there, and returns its hash. With `hashFirst` the
// data is read once for its hash and, when new, again for writing, so `read` must be able to start
// over at offset 0 and give the same bytes. Without it a duplicate shows only after it has been
// written.
Result<Sha1> WimWriter::AddBlob(uint64_t size, const BlobReader& read, uint32_t refs,
                                bool hashFirst, const std::function<void(uint64_t)>& progress) {
  if (hashFirst) {
    Sha1Hasher hasher;
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(size, 1u << 20)));
    for (uint64_t done = 0; done < size;) {
      const size_t take = static_cast<size_t>(std::min<uint64_t>(buffer.size(), size - done));
      if (Status r = read(done, buffer.data(), take); !r) return r.error();
      hasher.Update(buffer.data(), take);
      done += take;
    }
    const Sha1 hash = hasher.Final();
    if (FindBlob(hash) != nullptr) {
      Reference(hash, refs);
      if (progress) progress(size);
      return hash;
    }
  }
  if (Status prepared = Prepare(threads_); !prepared) return prepared.error();
  auto written = resources_->Write(*file_, end_, size, read, progress);
  if (!written) return written.error();
  if (FindBlob(written->hash) != nullptr) {
    // A duplicate after all: its bytes are left to be overwritten by the next resource.
    Reference(written->hash, refs);
    return written->hash;
  }
  // Moving end_ is what keeps the resource; after a failed write it stays, so the next one starts
  // at the same place.
  end_ += written->header.sizeInWim;
  BlobRecord r;
  r.resource = written->header;
  r.refCount = refs;
  r.hash = written->hash;
  byHash_[r.hash] = blobs_.size();
  ++sizes_[size];
  blobs_.push_back(r);
  return r.hash;
}

// Copies the stored bytes without decompressing them, so both files must share compression and
// chunk size, as CreateReplacement arranges. The hash and flags carry over and the offset changes;
// a blob keeps its reference count, while metadata gets 1.
Status WimWriter::CopyBlob(platform::RawFile& from, const BlobRecord& record, bool isMetadata) {
  if (record.resource.flags & kResSolid) {
    return MakeError("the file keeps data in solid resources, which this program cannot "
                     "rewrite yet");
  }
  // Metadata is copied even when its hash is known, because each image needs an entry of its own.
  if (!isMetadata && FindBlob(record.hash) != nullptr) return Status::Ok();
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(
      std::max<uint64_t>(record.resource.sizeInWim, 1), 1u << 20)));
  for (uint64_t done = 0; done < record.resource.sizeInWim;) {
    const size_t take = static_cast<size_t>(
        std::min<uint64_t>(buffer.size(), record.resource.sizeInWim - done));
    if (Status r = from.ReadAt(record.resource.offset + done, buffer.data(), take); !r) return r;
    if (Status w = file_->WriteAt(end_ + done, buffer.data(), take); !w) return w;
    done += take;
  }
  BlobRecord copy = record;
  copy.resource.offset = end_;
  end_ += record.resource.sizeInWim;
  if (isMetadata) {
    copy.refCount = 1;
    metadata_.push_back(copy);
    return Status::Ok();
  }
  byHash_[copy.hash] = blobs_.size();
  ++sizes_[copy.resource.uncompressedSize];
  blobs_.push_back(copy);
  return Status::Ok();
}

// Appends the metadata as the last image. Equal metadata is not merged, since its position gives
// the image number; xml_ is left as it was.
Status WimWriter::AddImageMetadata(const std::string& metadata) {
  if (Status prepared = Prepare(threads_); !prepared) return prepared;
  auto written = resources_->Write(
      *file_, end_, metadata.size(),
      [&](uint64_t offset, uint8_t* buffer, size_t size) {
        std::memcpy(buffer, metadata.data() + offset, size);
        return Status::Ok();
      },
      {});
  if (!written) return written.error();
  end_ += written->header.sizeInWim;
  BlobRecord r;
  r.resource = written->header;
  r.resource.flags |= kResMetadata;
  r.refCount = 1;
  r.hash = written->hash;
  metadata_.push_back(r);
  return Status::Ok();
}

// `refs` tells how often the image uses each hash. The blobs stay in blobs_ even at 0, and Commit
// leaves those that are not solid out of the new table.
Status WimWriter::RemoveImage(uint32_t index, const std::map<Sha1, uint32_t>& refs) {
  if (index == 0 || index > metadata_.size()) {
    return MakeError("the file has no image " + std::to_string(index) + " (it has " +
                     std::to_string(metadata_.size()) + ")");
  }
  metadata_.erase(metadata_.begin() + (index - 1));
  for (const auto& [hash, count] : refs) {
    auto it = byHash_.find(hash);
    if (it == byHash_.end()) continue;
    BlobRecord& r = blobs_[it->second];
    // Stops at 0 where the stored count is too low: 1 minus 2 would wrap to 4294967295.
    r.refCount = r.refCount > count ? r.refCount - count : 0;
  }
  // Later images move down by one. After deleting image 2, boot index 3 becomes 2, boot index 2
  // becomes 0 and 1 stays.
  if (header_.bootIndex == index) {
    header_.bootIndex = 0;
  } else if (header_.bootIndex > index) {
    --header_.bootIndex;
  }
  return Status::Ok();
}

Status WimWriter::WriteAtEnd(const std::string& bytes, ResourceHeader& where) {
  where = {};
  where.offset = end_;
  where.sizeInWim = bytes.size();
  where.uncompressedSize = bytes.size();
  if (Status w = file_->WriteAt(end_, bytes.data(), bytes.size()); !w) return w;
  end_ += bytes.size();
  return Status::Ok();
}

// Each part is written before whatever points to it, ending with the header. On an error before
// committed_ is set, the destructor discards the work. Call it once: for a new or replacement file
// it closes file_.
Status WimWriter::Commit(bool integrity, const std::function<void(uint64_t, uint64_t)>& progress) {
  // The blob table: the images' metadata in image order, then every blob still referenced.
  std::string table;
  auto addEntry = [&](const BlobRecord& r) {
    const size_t at = table.size();
    table.resize(at + kBlobEntrySize, '\0');
    auto* p = reinterpret_cast<uint8_t*>(table.data()) + at;
    StoreResourceHeader(p, r.resource);
    platform::StoreLe16(p + 24, r.part);
    platform::StoreLe32(p + 26, r.refCount);
    std::memcpy(p + 30, r.hash.data(), 20);
  };
  for (const BlobRecord& r : metadata_) addEntry(r);
  for (const BlobRecord& r : blobs_) {
    // Solid entries stay even at 0, because the blobs of a solid resource share its stored data.
    if (r.refCount != 0 || (r.resource.flags & kResSolid)) addEntry(r);
  }
  ResourceHeader tableAt;
  if (Status w = WriteAtEnd(table, tableAt); !w) return w;

  // The XML data, with the file's size up to it as the WIM's total bytes.
  SetChildText(xml_, "TOTALBYTES", std::to_string(end_));
  auto xml = SerializeWimXml(xml_);
  if (!xml) return xml.error();
  ResourceHeader xmlAt;
  if (Status w = WriteAtEnd(*xml, xmlAt); !w) return w;

  ResourceHeader integrityAt;
  if (integrity || hasIntegrityTable()) {
    if (Status flushed = file_->Flush(); !flushed) return flushed;
    // The table covers the file up to the end of the blob table; the XML data behind it is left
    // out. The old table is passed on so that its hashes can be reused.
    auto built = BuildIntegrityTable(*file_, tableAt.offset + tableAt.sizeInWim,
                                     oldIntegrity_ ? &*oldIntegrity_ : nullptr, progress);
    if (!built) return built.error();
    if (Status w = WriteAtEnd(*built, integrityAt); !w) return w;
  }

  // Zeroed first, so bytes 148 to 207, which no line below sets, are written as 0.
  uint8_t h[kWimHeaderSize] = {};
  std::memcpy(h, "MSWIM\0\0\0", 8);
  platform::StoreLe32(h + 8, kWimHeaderSize);
  platform::StoreLe32(h + 12, header_.version == 0 ? kVersionDefault : header_.version);
  platform::StoreLe32(h + 16, header_.flags & ~kHdrWriteInProgress);
  platform::StoreLe32(h + 20, header_.chunkSize);
  std::memcpy(h + 24, header_.guid.data(), 16);
  platform::StoreLe16(h + 40, 1);
  platform::StoreLe16(h + 42, 1);
  platform::StoreLe32(h + 44, static_cast<uint32_t>(metadata_.size()));
  StoreResourceHeader(h + 48, tableAt);
  StoreResourceHeader(h + 72, xmlAt);
  StoreResourceHeader(h + 96, header_.bootMetadata);
  platform::StoreLe32(h + 120, header_.bootIndex);
  StoreResourceHeader(h + 124, integrityAt);
  // Everything the new header points to is on the disk before the header is.
  if (Status flushed = file_->Flush(); !flushed) return flushed;
  if (Status w = file_->WriteAt(0, h, sizeof h); !w) return w;
  if (kind_ == Kind::Existing) {
    // From here on the new header is the file's: nothing may be cut off any more.
    committed_ = true;
    return file_->Flush();
  }
  if (Status flushed = file_->Flush(); !flushed) return flushed;
  // Closed before the rename, which Windows may refuse for an open file. When renaming fails,
  // committed_ is still false and the destructor removes the temporary file.
  file_.reset();
  const Status renamed = kind_ == Kind::New ? platform::RenamePath(tempPath_, path_)
                                            : platform::RenameReplacing(tempPath_, path_);
  if (!renamed) return renamed;
  committed_ = true;
  return Status::Ok();
}

}  // namespace vk::imaging
