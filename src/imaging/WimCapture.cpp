/*
 * Turns a folder into one more image of a WIM file. CaptureImage opens the writer, scans the tree,
 * and then makes two passes over the entries: the first counts names and sizes, the second stores
 * the contents and puts their hashes into the entries. The metadata can be written only after
 * that, because it holds those hashes, and the XML facts and the commit come last. An error on the
 * way returns before Commit is called.
 */
#include "imaging/WimCapture.h"

#include <chrono>
#include <cstring>
#include <map>
#include <thread>
#include <unordered_map>

#include "imaging/MetadataWriter.h"
#include "imaging/ReparseLink.h"
#include "imaging/WimWriter.h"
#include "imaging/XmlWriter.h"
#include "platform/FileSystem.h"
#include "platform/RawFile.h"
#include "platform/Strings.h"

namespace vk::imaging {

namespace {

uint64_t FileTimeNow() {
  const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now().time_since_epoch()).count();
  // FILETIME counts steps of 100 ns from 1601, the system clock from 1970; the constant is the
  // distance between the two in those steps. A clock reading of one second gives
  // 116444736010000000.
  return static_cast<uint64_t>(since / 100 + 116444736000000000LL);
}

// Whether an image of the file is already called `name` (the names are compared as the imaging
// tools compare them: exactly).
bool NameTaken(XmlElement& xml, uint32_t images, const std::string& name) {
  for (uint32_t i = 1; i <= images; ++i) {
    const XmlElement* image = FindImageXml(xml, i);
    if (image != nullptr && image->TextAt("NAME") == name) return true;
  }
  return false;
}

// Reads a file (or a named stream) of a captured tree in pieces, opened on first use.
class SourceFile {
 public:
  explicit SourceFile(std::string path) : path_(std::move(path)) {}
  // The file stays open between pieces and is closed when the object goes, so a capture does not
  // hold a handle for each file of the tree. Errors get the path added here.
  Status Read(uint64_t offset, uint8_t* buffer, size_t size) {
    if (!file_) {
      auto opened = platform::RawFile::Open(path_, platform::RawFile::Mode::Read);
      if (!opened) return MakeError("cannot read " + path_ + ": " + opened.error().text);
      file_ = std::move(*opened);
    }
    if (Status read = file_->ReadAt(offset, buffer, size); !read) {
      return MakeError("cannot read " + path_ + ": " + read.error().text);
    }
    return Status::Ok();
  }

 private:
  std::string path_;
  std::unique_ptr<platform::RawFile> file_;
};

unsigned ThreadsFor(unsigned asked) {
  if (asked != 0) return asked;
  // hardware_concurrency may return 0 when the count is unknown, which the outer max turns into 1.
  // Four processors give 4 threads, 32 give 8; a number asked for explicitly is not capped.
  return std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
}

}  // namespace

Result<Compression> ParseCompressionName(const std::string& text) {
  if (EqualsNoCase(text, "none")) return Compression::None;
  if (EqualsNoCase(text, "xpress")) return Compression::Xpress;
  if (EqualsNoCase(text, "lzx")) return Compression::Lzx;
  if (EqualsNoCase(text, "lzms")) return Compression::Lzms;
  return MakeError("unknown compression \"" + text + "\" (none, xpress, lzx or lzms)");
}

Result<CaptureReport> CaptureImage(const std::string& folder, const std::string& wimPath,
                                   const CaptureOptions& options, const CaptureProgress& progress) {
  if (options.name.empty()) return MakeError("an image needs a name");
  if (!platform::DirExists(folder)) return MakeError(folder + " is not a folder");

  // The writer first: a wrong file, a taken name or a compression that cannot be written are
  // refused before the tree is read.
  std::unique_ptr<WimWriter> writer;
  if (options.append) {
    auto opened = WimWriter::OpenExisting(wimPath, ThreadsFor(options.threads));
    if (!opened) return opened.error();
    writer = std::move(*opened);
    // The options' compression has a default, so a difference matters only if the user named one;
    // otherwise the file's own is used silently.
    if (options.compressionGiven && options.compression != writer->compression()) {
      return MakeError(wimPath + " is compressed with " + CompressionName(writer->compression()) +
                       "; an appended image must use the same compression, not " +
                       CompressionName(options.compression));
    }
    if (NameTaken(writer->xml(), writer->imageCount(), options.name)) {
      return MakeError(wimPath + " already has an image named \"" + options.name + "\"");
    }
  } else {
    auto created = WimWriter::CreateNew(wimPath, options.compression, ThreadsFor(options.threads));
    if (!created) return created.error();
    writer = std::move(*created);
  }

  CaptureReport report;
  auto fileSize = writer->file().Size();
  if (!fileSize) return fileSize.error();
  report.fileSizeBefore = options.append ? *fileSize : 0;

  auto scanned = ScanTree(folder);
  if (!scanned) return scanned.error();
  ScannedTree& tree = *scanned;
  report.shortfall = tree.shortfall;

  // How many names each stored file has, and which sizes occur more than once (only those
  // contents can be duplicates, and only those are hashed before they are written).
  std::vector<uint32_t> names(tree.entries.size(), 0);
  std::unordered_map<uint64_t, uint32_t> sizeCount;
  uint64_t total = 0;
  // Entry 0 is passed over here and in the later loops, so it enters no count, yet it still goes
  // into the image.
  for (size_t i = 1; i < tree.entries.size(); ++i) {
    const ScannedEntry& e = tree.entries[i];
    if (e.entry.IsDirectory() || e.entry.IsReparsePoint()) continue;
    // linkedTo is SIZE_MAX for a first or sole name and otherwise the index of the first name. A
    // file with three names thus gets names[first] = 3, while its size is counted once, as its
    // data is read once.
    const size_t first = e.linkedTo == SIZE_MAX ? i : e.linkedTo;
    ++names[first];
    if (first != i) continue;
    if (e.dataSize) {
      ++sizeCount[e.dataSize];
      total += e.dataSize;
    }
    for (uint64_t s : e.streamSizes) {
      if (s) {
        ++sizeCount[s];
        total += s;
      }
    }
  }

  uint64_t done = 0;
  // Stores one content with `refs` references. A size seen twice in the tree, or already present
  // in the file, marks it as a likely duplicate. Afterwards `done` is set from the size rather
  // than from the bytes reported, so the progress stays in step with `total` however the writer
  // went through the data.
  auto addBlob = [&](const std::string& path, uint64_t size, uint32_t refs) -> Result<Sha1> {
    SourceFile source(path);
    const bool likelyDuplicate = sizeCount[size] > 1 || writer->HasBlobOfSize(size);
    const uint64_t base = done;
    auto hash = writer->AddBlob(
        size, [&](uint64_t offset, uint8_t* buffer, size_t n) { return source.Read(offset, buffer, n); },
        refs, likelyDuplicate, [&](uint64_t bytes) {
          if (progress) progress(base + bytes, total);
        });
    done = base + size;
    return hash;
  };

  // Group 0 means that a file has no further names, so numbering starts at 1.
  uint64_t groups = 0;
  std::vector<uint64_t> groupOf(tree.entries.size(), 0);
  for (size_t i = 1; i < tree.entries.size(); ++i) {
    ScannedEntry& e = tree.entries[i];
    ImageEntry& entry = e.entry;
    // This test must come before the one for folders: an entry can be both, as a link to a folder
    // is, and is then counted as a link and stored by its reparse data.
    if (entry.IsReparsePoint()) {
      ++report.links;
      if (!e.reparseData.empty()) {
        const std::string& data = e.reparseData;
        // Reparse data is small and often the same: it is hashed before it is written.
        auto hash = writer->AddBlob(
            data.size(),
            [&](uint64_t offset, uint8_t* buffer, size_t n) {
              std::memcpy(buffer, data.data() + offset, n);
              return Status::Ok();
            },
            1, true, {});
        if (!hash) return hash.error();
        entry.reparseHash = *hash;
      }
      continue;
    }
    if (entry.IsDirectory()) {
      ++report.folders;
      continue;
    }
    ++report.files;
    report.bytes += e.dataSize;
    // The first name must stand earlier in the list, as its hashes are copied here. With entry 4
    // as first name and 7 and 9 linked to it, 7 opens group 1 and gives it to 4 as well, and 9
    // finds groupOf[4] set and joins. No references are added, since names[4] already covered all
    // three.
    if (e.linkedTo != SIZE_MAX) {
      // A further name of a file already stored: the same data, the same hard-link group.
      const ScannedEntry& first = tree.entries[e.linkedTo];
      entry.dataHash = first.entry.dataHash;
      entry.namedStreams = first.entry.namedStreams;
      if (groupOf[e.linkedTo] == 0) groupOf[e.linkedTo] = ++groups;
      entry.hardLinkGroup = groupOf[e.linkedTo];
      tree.entries[e.linkedTo].entry.hardLinkGroup = groupOf[e.linkedTo];
      ++report.hardLinks;
      continue;
    }
    // An empty file or stream gets no blob, and its hash is left as the scan set it.
    const bool wasStored = e.dataSize != 0;
    if (wasStored) {
      const uint64_t sizeBefore = writer->blobs().size();
      auto hash = addBlob(e.path, e.dataSize, names[i]);
      if (!hash) return hash.error();
      entry.dataHash = *hash;
      // The number of blobs grows only if the content was new to the file; a duplicate leaves it
      // alone and adds nothing to newBytes.
      if (writer->blobs().size() != sizeBefore) report.newBytes += e.dataSize;
    }
    for (size_t s = 0; s < entry.namedStreams.size(); ++s) {
      if (e.streamSizes[s] == 0) continue;
      const uint64_t sizeBefore = writer->blobs().size();
      // The streams belong to the file and not to one name, so they take as many references as the
      // main data. streamPaths and streamSizes run parallel to namedStreams.
      auto hash = addBlob(e.streamPaths[s], e.streamSizes[s], names[i]);
      if (!hash) return hash.error();
      entry.namedStreams[s].hash = *hash;
      if (writer->blobs().size() != sizeBefore) report.newBytes += e.streamSizes[s];
    }
  }

  ImageTree image;
  image.security.descriptors = std::move(tree.descriptors);
  image.entries.reserve(tree.entries.size());
  // Only e.entry is moved out; linkedTo and dataSize stay readable in the tree and are used for
  // the XML facts below.
  for (ScannedEntry& e : tree.entries) image.entries.push_back(std::move(e.entry));
  auto metadata = WriteMetadata(image);
  if (!metadata) return metadata.error();
  if (Status added = writer->AddImageMetadata(*metadata); !added) return added.error();

  ImageXmlFacts facts;
  facts.name = options.name;
  facts.description = options.description;
  facts.dirCount = report.folders;
  facts.fileCount = report.files;
  facts.totalBytes = report.bytes;
  for (size_t i = 1; i < image.entries.size(); ++i) {
    const ImageEntry& e = image.entries[i];
    if (!e.IsDirectory() && !e.IsReparsePoint() && e.hardLinkGroup != 0 &&
        tree.entries[i].linkedTo != SIZE_MAX) {
      // Counts the further names and leaves out the first: 100 bytes under three names make 200
      // bytes here.
      facts.hardLinkBytes += tree.entries[i].dataSize;
    }
  }
  facts.creationTime = FileTimeNow();
  facts.modificationTime = facts.creationTime;
  AddImageXml(writer->xml(), facts);
  // A new file gets the flag regardless; an existing one gets it only if this scan changed links,
  // and otherwise keeps its flags as they are.
  if (!options.append || tree.fixedLinks) writer->AddHeaderFlags(kHdrReparseFixups);

  report.imageIndex = writer->imageCount();
  if (Status committed = writer->Commit(options.integrity, {}); !committed) {
    return committed.error();
  }
  // The image is already committed, so failing to read the size is no error; the report then keeps
  // 0.
  auto after = platform::FileSize(wimPath);
  if (after) report.fileSizeAfter = *after;
  return report;
}

}  // namespace vk::imaging
