/*
 * Changes the images of an existing WIM file: deletes one, renames one, or rebuilds the file
 * without unused data. DeleteImage and SetImageInfo alter the writer's state and its XML and
 * finish with Commit, so a refusal before that point does not commit anything. Deleting lowers
 * reference counts, and OptimizeWim is what leaves out the blobs whose count has reached zero, by
 * copying the rest into a replacement file.
 */
#include "imaging/WimEdit.h"

#include <map>
#include <memory>

#include "imaging/WimArchive.h"
#include "imaging/WimWriter.h"
#include "imaging/XmlWriter.h"
#include "platform/FileSystem.h"

namespace vk::imaging {

namespace {

// The references image `index` holds to blobs: one per name for each stream it has.
Result<std::map<Sha1, uint32_t>> ReferencesOf(const std::string& wimPath, uint32_t index) {
  auto archive = WimArchive::Open(wimPath);
  if (!archive) return archive.error();
  if (index == 0 || index > (*archive)->header().imageCount) {
    return MakeError(wimPath + " has no image " + std::to_string(index) + " (it has " +
                     std::to_string((*archive)->header().imageCount) + ")");
  }
  auto tree = (*archive)->LoadImage(index);
  if (!tree) return tree.error();
  std::map<Sha1, uint32_t> refs;
  for (const ImageEntry& e : tree->entries) {
    // A zero hash stands for no data and is not counted. Each entry counts by itself, so a file
    // with two hard-linked names yields 2, matching the references CaptureImage gives it.
    if (!IsZeroHash(e.dataHash)) ++refs[e.dataHash];
    if (!IsZeroHash(e.reparseHash)) ++refs[e.reparseHash];
    for (const NamedStream& s : e.namedStreams) {
      if (!IsZeroHash(s.hash)) ++refs[s.hash];
    }
  }
  return refs;
}

}  // namespace

Status DeleteImage(const std::string& wimPath, uint32_t index) {
  // The archive that counted the references is closed before the file is opened for writing.
  auto refs = ReferencesOf(wimPath, index);
  if (!refs) return refs.error();
  auto writer = WimWriter::OpenExisting(wimPath, 1);
  if (!writer) return writer.error();
  if (Status removed = (*writer)->RemoveImage(index, *refs); !removed) return removed;
  // The image's metadata and its XML element must go together, or the numbers in the XML would no
  // longer fit the images. If the element is missing, the function returns without committing the
  // removal.
  if (!RemoveImageXml((*writer)->xml(), index)) {
    return MakeError(wimPath + ": the XML data does not describe image " + std::to_string(index));
  }
  return (*writer)->Commit(false, {});
}

Status SetImageInfo(const std::string& wimPath, uint32_t index, const std::string& name,
                    const std::string& description) {
  if (name.empty()) return MakeError("an image needs a name");
  auto writer = WimWriter::OpenExisting(wimPath, 1);
  if (!writer) return writer.error();
  WimWriter& w = **writer;
  if (index == 0 || index > w.imageCount()) {
    return MakeError(wimPath + " has no image " + std::to_string(index) + " (it has " +
                     std::to_string(w.imageCount()) + ")");
  }
  for (uint32_t i = 1; i <= w.imageCount(); ++i) {
    const XmlElement* other = FindImageXml(w.xml(), i);
    // The image itself is left out of the comparison, so its description can be changed while its
    // name stays the same.
    if (i != index && other != nullptr && other->TextAt("NAME") == name) {
      return MakeError(wimPath + " already has an image named \"" + name + "\" (image " +
                       std::to_string(i) + ")");
    }
  }
  XmlElement* image = FindImageXml(w.xml(), index);
  // An image that the XML does not describe gets a new element with its number. The pointer is
  // taken from the list after the push, because `added` has been moved from.
  if (image == nullptr) {
    XmlElement added;
    added.name = "IMAGE";
    added.attributes.emplace_back("INDEX", std::to_string(index));
    w.xml().children.push_back(std::move(added));
    image = &w.xml().children.back();
  }
  SetChildText(*image, "NAME", name);
  SetChildText(*image, "DESCRIPTION", description);
  return w.Commit(false, {});
}

Result<OptimizeReport> OptimizeWim(const std::string& wimPath,
                                   const std::function<void(uint64_t, uint64_t)>& progress) {
  // Opening through the archive first checks the whole structure (header, tables, XML) with the
  // reader's checks before anything is copied.
  WimHeader header;
  {
    auto archive = WimArchive::Open(wimPath);
    if (!archive) return archive.error();
    // The header is copied out because the archive, and its hold on the file, ends with this
    // block.
    header = (*archive)->header();
  }
  auto source = WimWriter::OpenExisting(wimPath, 1);
  if (!source) return source.error();
  auto target = WimWriter::CreateReplacement(wimPath, header, 1);
  if (!target) return target.error();
  WimWriter& from = **source;
  WimWriter& to = **target;

  OptimizeReport report;
  auto size = from.file().Size();
  if (!size) return size.error();
  report.sizeBefore = *size;
  // Progress is measured in stored bytes, as the blobs are copied in their stored form. The
  // refCount test here has to match the one in the copying loop, or the progress would not end at
  // the total.
  uint64_t total = 0;
  for (const BlobRecord& r : from.metadata()) total += r.resource.sizeInWim;
  for (const BlobRecord& r : from.blobs()) {
    if (r.refCount != 0) total += r.resource.sizeInWim;
  }
  uint64_t done = 0;
  // The metadata is copied in its existing order, since an image's number is its place in that
  // list and the XML taken over below refers to images by number.
  for (const BlobRecord& r : from.metadata()) {
    if (Status copied = to.CopyBlob(from.file(), r, true); !copied) return copied.error();
    done += r.resource.sizeInWim;
    if (progress) progress(done, total);
  }
  for (const BlobRecord& r : from.blobs()) {
    if (r.refCount == 0) continue;
    if (Status copied = to.CopyBlob(from.file(), r, false); !copied) return copied.error();
    done += r.resource.sizeInWim;
    if (progress) progress(done, total);
  }
  to.xml() = from.xml();
  // `from` refers to the writer that the reset below destroys, so the XML and this flag must be
  // taken beforehand.
  const bool integrity = from.hasIntegrityTable();
  // The old file is closed before the new one takes its name (Windows cannot replace an open
  // file); it was only read, so closing it changes nothing.
  source->reset();
  if (Status committed = to.Commit(integrity, {}); !committed) return committed.error();
  auto after = platform::FileSize(wimPath);
  if (after) report.sizeAfter = *after;
  return report;
}

}  // namespace vk::imaging
