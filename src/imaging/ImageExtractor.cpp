#include "imaging/ImageExtractor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

#include "imaging/EntryNames.h"
#include "imaging/FileExtras.h"
#include "imaging/LinkWriter.h"
#include "imaging/SecurityDescriptor.h"
#include "platform/FileSystem.h"
#include "platform/RawFile.h"

namespace vk::imaging {

namespace {

constexpr size_t kWritePiece = 1 << 20;
constexpr uint32_t kKeptAttributes = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;

std::chrono::system_clock::time_point TimeOfFileTime(uint64_t fileTime) {
  constexpr int64_t kEpochDifference = 116444736000000000LL;
  const std::chrono::nanoseconds sinceEpoch((static_cast<int64_t>(fileTime) - kEpochDifference) *
                                            100);
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(sinceEpoch));
}

std::string ParentOf(const std::string& path) {
  size_t end = path.size();
  while (end > 1 && platform::IsPathDelim(path[end - 1])) --end;
  size_t cut = end;
  while (cut > 0 && !platform::IsPathDelim(path[cut - 1])) --cut;
  if (cut == 0) return ".";
  return path.substr(0, cut);
}

// Refuses a target that exists as anything but an empty folder.
Status CheckTarget(const std::string& target) {
  if (!platform::PathExists(target)) return Status::Ok();
  if (!platform::DirExists(target)) return MakeError(target + " exists and is not a folder");
  auto entries = platform::ListDir(target);
  if (!entries) return entries.error();
  if (!entries->empty()) return MakeError("the folder " + target + " is not empty");
  return Status::Ok();
}

class Extraction {
 public:
  // `root`: the absolute path the finished tree will have, which fixed link targets need.
  Extraction(WimArchive& archive, const ImageTree& tree, const ExtractProgress& progress,
             std::string root)
      : archive_(archive), tree_(tree), progress_(progress), root_(std::move(root)) {}

  // Everything that can be decided without writing: names, and that each file's data exists.
  Status Check() {
    std::string unsafe;
    int shown = 0;
    auto refuse = [&](const std::string& path, const std::string& reason) {
      if (shown < 5) unsafe += (shown ? ", \"" : "\"") + path + "\" (" + reason + ")";
      ++shown;
    };
    for (size_t i = 0; i < tree_.entries.size(); ++i) {
      const ImageEntry& e = tree_.entries[i];
      if (i > 0) {
        const std::string reason = UnsafeNameReason(e.name);
        if (!reason.empty()) refuse(tree_.PathOf(i), reason);
      }
      // A stream's name goes after "file:" into a path, so it must be as safe as a file's.
      for (const NamedStream& stream : e.namedStreams) {
        const std::string reason = UnsafeNameReason(stream.name);
        if (!reason.empty()) refuse(tree_.PathOf(i) + ":" + stream.name, reason);
      }
    }
    if (shown) {
      return MakeError(
          "the image holds names that could be written outside the target, "
          "nothing was extracted: " +
          unsafe + (shown > 5 ? " and " + std::to_string(shown - 5) + " more" : ""));
    }
    std::map<uint64_t, size_t> groups;
    furtherName_.assign(tree_.entries.size(), false);
    linkLeftOut_.assign(tree_.entries.size(), false);
    for (size_t i = 0; i < tree_.entries.size(); ++i) {
      const ImageEntry& e = tree_.entries[i];
      const bool further =
          !e.IsDirectory() && e.hardLinkGroup != 0 && !groups.emplace(e.hardLinkGroup, i).second;
      if (further) {
        // A further name of a file shares its data, streams and descriptor.
        furtherName_[i] = true;
        links_.emplace_back(i, groups[e.hardLinkGroup]);
        continue;
      }
      for (size_t s = 0; s < e.namedStreams.size(); ++s) {
        const Sha1& hash = e.namedStreams[s].hash;
        if (IsZeroHash(hash)) continue;
        const BlobLocation* blob = archive_.blobs().Find(hash);
        if (blob == nullptr) {
          return MakeError("damaged WIM file: the stream \"" + e.namedStreams[s].name + "\" of \"" +
                           tree_.PathOf(i) + "\" is missing (SHA-1 " + Sha1Text(hash) + ")");
        }
        total_ += blob->size;
      }
      if (i == 0) continue;
      if (e.IsReparsePoint()) {
        // Nothing may be written below a link: it could lead out of the target.
        if (!e.children.empty()) {
          return MakeError("damaged WIM file: the reparse point \"" + tree_.PathOf(i) +
                           "\" has entries below it");
        }
        const bool link =
            e.reparseTag == kReparseTagSymlink || e.reparseTag == kReparseTagMountPoint;
        if (link && !IsZeroHash(e.reparseHash)) {
          if (archive_.blobs().Find(e.reparseHash) == nullptr) {
            return MakeError("damaged WIM file: the link data of \"" + tree_.PathOf(i) +
                             "\" is missing (SHA-1 " + Sha1Text(e.reparseHash) + ")");
          }
          reparseLinks_.push_back(i);
        } else {
          char tag[16];
          std::snprintf(tag, sizeof tag, "0x%08X", static_cast<unsigned>(e.reparseTag));
          linkLeftOut_[i] = true;
          AddLeftOut(report_.reparsePointsLeftOut, tree_.PathOf(i),
                     std::string("reparse points of tag ") + tag +
                         " are no links; only the program that owns them can make them");
        }
        continue;
      }
      if (e.IsDirectory()) continue;
      if (!IsZeroHash(e.dataHash)) {
        const BlobLocation* blob = archive_.blobs().Find(e.dataHash);
        if (blob == nullptr) {
          return MakeError("damaged WIM file: the data of \"" + tree_.PathOf(i) +
                           "\" is missing (SHA-1 " + Sha1Text(e.dataHash) + ")");
        }
        total_ += blob->size;
        files_.push_back({blob->resource, blob->offset, i});
      } else {
        files_.push_back({0, 0, i});
      }
    }
    // Reading files in the order of their data decompresses each chunk once.
    std::sort(files_.begin(), files_.end());
    return Status::Ok();
  }

  Status WriteInto(const std::string& root) {
    extras_ = FileExtrasWriter::ForFolder(root);
    paths_.assign(tree_.entries.size(), std::string());
    paths_[0] = root;
    for (size_t i = 1; i < tree_.entries.size(); ++i) {
      const ImageEntry& e = tree_.entries[i];
      std::string parent = paths_[e.parent];
      if (!platform::IsPathDelim(parent.back())) parent += platform::PathDelim();
      paths_[i] = parent + e.name;
      if (e.IsDirectory() && !e.IsReparsePoint()) {
        if (Status made = platform::CreateNewDir(paths_[i]); !made) return made;
        ++report_.folders;
      }
    }
    // A folder's streams now: its time is set at the end.
    for (size_t i = 0; i < tree_.entries.size(); ++i) {
      const ImageEntry& e = tree_.entries[i];
      if (!e.IsDirectory() || e.IsReparsePoint()) continue;
      if (Status streams = WriteStreams(i); !streams) return streams;
    }
    for (const auto& [resource, offset, entry] : files_) {
      if (Status written = WriteFile(entry); !written) return written;
    }
    for (const auto& [entry, first] : links_) {
      Status linked = extras_->MakeHardLink(paths_[first], paths_[entry]);
      if (linked) {
        ++report_.hardLinks;
        continue;
      }
      // The name still gets the file's bytes (and time); that it is no link is reported.
      if (Status copied = platform::CopyOneFile(paths_[first], paths_[entry], false); !copied) {
        return copied;
      }
      AddLeftOut(report_.hardLinksCopied, tree_.PathOf(entry), linked.error().text);
      ApplyAttributes(entry);
    }
    // Links after every file, so that nothing is ever written through one.
    for (size_t entry : reparseLinks_) {
      if (Status made = WriteReparseLink(entry); !made) return made;
    }
    for (size_t i = 1; i < tree_.entries.size(); ++i) {
      if (!tree_.entries[i].shortName.empty()) SetShortName(i);
    }
    // Folders last, deepest first: writing into a folder changes its time.
    for (size_t i = tree_.entries.size(); i-- > 1;) {
      const ImageEntry& e = tree_.entries[i];
      if (!e.IsDirectory() || e.IsReparsePoint()) continue;
      if (Status timed = platform::SetFileWriteTime(paths_[i], TimeOfFileTime(e.writeTime));
          !timed) {
        return timed;
      }
      ApplyAttributes(i);
    }
    return Status::Ok();
  }

  const ExtractReport& report() const { return report_; }

  // Counts one thing left out. The system's texts name the staging folder, which is gone once
  // the extraction ends, so they are told with the final folder's name instead.
  void AddLeftOut(LeftOut& left, const std::string& where, std::string why) const {
    if (!paths_.empty() && !paths_[0].empty()) {
      std::string staging = paths_[0];
      while (staging.size() > 1 && platform::IsPathDelim(staging.back())) staging.pop_back();
      for (size_t at = why.find(staging); at != std::string::npos;
           at = why.find(staging, at + root_.size())) {
        why.replace(at, staging.size(), root_);
      }
    }
    left.Add(where, why);
  }
  // Whether absolute link targets the image made relative to its root go under root_.
  void SetFixups(bool on) { fixups_ = on; }

 private:
  Status WriteFile(size_t index) {
    const ImageEntry& e = tree_.entries[index];
    const std::string& path = paths_[index];
    {
      auto file = platform::RawFile::Open(path, platform::RawFile::Mode::CreateReadWrite);
      if (!file) return file.error();
      if (!IsZeroHash(e.dataHash)) {
        uint64_t at = 0;
        Status read = archive_.ReadBlob(e.dataHash, kWritePiece,
                                        [&](const uint8_t* data, size_t size) -> Status {
                                          if (Status w = (*file)->WriteAt(at, data, size); !w)
                                            return w;
                                          at += size;
                                          done_ += size;
                                          if (progress_) progress_(done_, total_);
                                          return Status::Ok();
                                        });
        if (!read) return Error{read.error().code, tree_.PathOf(index) + ": " + read.error().text};
        report_.bytes += at;
      }
    }
    ++report_.files;
    // Before the time: writing a stream changes the file's.
    if (Status streams = WriteStreams(index); !streams) return streams;
    if (Status timed = platform::SetFileWriteTime(path, TimeOfFileTime(e.writeTime)); !timed) {
      return timed;
    }
    ApplyAttributes(index);
    return Status::Ok();
  }

  Status WriteReparseLink(size_t index) {
    const ImageEntry& e = tree_.entries[index];
    std::string data;
    Status read = archive_.ReadBlob(e.reparseHash, 1 << 16, [&](const uint8_t* bytes, size_t size) {
      // Reparse data is at most 16 KiB; a larger blob is not reparse data.
      if (data.size() + size > (1u << 14))
        return Status(MakeError("damaged reparse data: it is too long"));
      data.append(reinterpret_cast<const char*>(bytes), size);
      return Status::Ok();
    });
    if (!read) return Error{read.error().code, tree_.PathOf(index) + ": " + read.error().text};
    auto link = ParseReparseLink(e.reparseTag, data);
    if (!link) return Error{link.error().code, tree_.PathOf(index) + ": " + link.error().text};
    LinkToWrite write;
    write.path = paths_[index];
    write.link = std::move(*link);
    write.isDirectory = e.IsDirectory();
    write.fixed = fixups_ && !(e.reparseFlags & kReparseNotFixed);
    write.root = root_;
    write.writeTime = TimeOfFileTime(e.writeTime);
    Status made = WriteLink(write);
    if (!made && made.error().code == kErrNotSupported) {
      linkLeftOut_[index] = true;
      AddLeftOut(report_.reparsePointsLeftOut, tree_.PathOf(index), made.error().text);
      return Status::Ok();
    }
    if (!made) return made;
    ++report_.links;
    return Status::Ok();
  }

  // Writes the named streams of entry `index` beside its data. A volume that refuses a stream
  // is reported, not an error; data that does not match its SHA-1 is.
  Status WriteStreams(size_t index) {
    const ImageEntry& e = tree_.entries[index];
    for (const NamedStream& stream : e.namedStreams) {
      const std::string where = tree_.PathOf(index) + ":" + stream.name;
      auto path = extras_->NamedStreamPath(paths_[index], stream.name);
      if (!path) {
        AddLeftOut(report_.namedStreamsLeftOut, where, path.error().text);
        continue;
      }
      auto file = platform::RawFile::Open(*path, platform::RawFile::Mode::CreateReadWrite);
      if (!file) {
        AddLeftOut(report_.namedStreamsLeftOut, where, file.error().text);
        continue;
      }
      if (!IsZeroHash(stream.hash)) {
        uint64_t at = 0;
        Status read = archive_.ReadBlob(stream.hash, kWritePiece,
                                        [&](const uint8_t* data, size_t size) -> Status {
                                          if (Status w = (*file)->WriteAt(at, data, size); !w)
                                            return w;
                                          at += size;
                                          done_ += size;
                                          if (progress_) progress_(done_, total_);
                                          return Status::Ok();
                                        });
        if (!read) return Error{read.error().code, where + ": " + read.error().text};
        report_.bytes += at;
      }
      ++report_.namedStreams;
    }
    return Status::Ok();
  }

  void SetShortName(size_t index) {
    const ImageEntry& e = tree_.entries[index];
    if (linkLeftOut_[index]) return;
    Status named = extras_->SetShortName(paths_[index], e.shortName);
    if (named) {
      ++report_.shortNames;
    } else {
      AddLeftOut(report_.shortNamesLeftOut, tree_.PathOf(index) + " (" + e.shortName + ")",
                 named.error().text);
    }
  }

 public:
  // Gives every entry below the root its security descriptor. Called after every time and
  // attribute was set, because a descriptor may take from this process the right to change the
  // file again. What the system refuses or does not keep is reported.
  void ApplySecurityBelowRoot() {
    for (size_t i = 1; i < tree_.entries.size(); ++i) ApplySecurity(i, tree_.PathOf(i));
  }
  // The root's descriptor goes to the finished folder `root`, after its rename, so that the
  // rename does not depend on what the descriptor allows.
  void ApplyRootSecurity(const std::string& root) {
    paths_[0] = root;
    ApplySecurity(0, "(the image's root)");
  }

 private:
  void ApplySecurity(size_t index, const std::string& where) {
    const ImageEntry& e = tree_.entries[index];
    if (e.securityId == kNoSecurityId || furtherName_[index]) return;
    if (linkLeftOut_[index]) return;
    if (parsed_.empty()) parsed_.resize(tree_.security.descriptors.size());
    auto& parts = parsed_[e.securityId];
    if (!parts) parts = ParseSecurityDescriptor(tree_.security.descriptors[e.securityId]);
    if (!*parts) {
      AddLeftOut(
          report_.securityLeftOut, where,
          "security descriptor " + std::to_string(e.securityId) + ": " + parts->error().text);
      return;
    }
    Status set =
        extras_->SetSecurity(paths_[index], tree_.security.descriptors[e.securityId], **parts);
    if (set) {
      ++report_.securityDescriptors;
    } else {
      AddLeftOut(report_.securityLeftOut, where, set.error().text);
    }
  }

  // The attributes go last, since a read-only mark would refuse the time. A file system that
  // has no place for them (most Linux ones) is counted, not an error: the data is what matters.
  void ApplyAttributes(size_t index) {
    const uint32_t wanted = tree_.entries[index].attributes & kKeptAttributes;
    if (wanted == 0 || wanted == kAttrArchive) return;
    if (Status set = platform::SetWindowsAttributes(paths_[index], wanted); !set) {
      AddLeftOut(report_.attributesLeftOut, tree_.PathOf(index), set.error().text);
    }
  }

  WimArchive& archive_;
  const ImageTree& tree_;
  const ExtractProgress& progress_;
  ExtractReport report_;
  std::vector<std::tuple<size_t, uint64_t, size_t>> files_;  // (resource, offset, entry)
  std::vector<std::pair<size_t, size_t>> links_;             // (entry, entry written first)
  std::vector<std::string> paths_;
  std::vector<size_t> reparseLinks_;  // entries that become symbolic links or junctions
  std::vector<bool> furtherName_;     // entries that are a further name of a file written before
  std::vector<bool> linkLeftOut_;     // reparse points that were not made
  std::unique_ptr<FileExtrasWriter> extras_;
  // Each descriptor of the image checked once, when an entry first needs it.
  std::vector<std::optional<Result<SecurityDescriptorParts>>> parsed_;
  std::string root_;
  bool fixups_ = false;
  uint64_t total_ = 0;
  uint64_t done_ = 0;
};

}  // namespace

void LeftOut::Add(const std::string& path, const std::string& why) {
  if (count++ == 0) reason = why;
  if (examples.size() < kLeftOutExamples) examples.push_back(path);
}

std::string ExtractReport::LeftOutText() const {
  std::string text;
  auto line = [&text](const LeftOut& left, const char* what) {
    if (left.count == 0) return;
    text += std::to_string(left.count) + " " + what + ": " + left.reason + " (";
    for (size_t i = 0; i < left.examples.size(); ++i) text += (i ? ", " : "") + left.examples[i];
    text += left.count > left.examples.size() ? ", ...)\n" : ")\n";
  };
  line(reparsePointsLeftOut, "reparse points left out");
  line(namedStreamsLeftOut, "alternate data streams left out");
  line(securityLeftOut, "security descriptors not kept");
  line(shortNamesLeftOut, "short names left out");
  line(hardLinksCopied, "hard links written as copies");
  line(attributesLeftOut, "entries without their attributes");
  return text;
}

Result<ExtractReport> ExtractImage(WimArchive& archive, uint32_t index, const std::string& target,
                                   const ExtractProgress& progress) {
  if (target.empty()) return MakeError(kErrInvalidParameter, "no target folder was given");
  if (Status free = CheckTarget(target); !free) return free.error();
  const std::string parent = ParentOf(target);
  if (!platform::DirExists(parent)) return MakeError("the folder " + parent + " does not exist");
  auto tree = archive.LoadImage(index);
  if (!tree) return tree.error();
  std::string finalPath = target;
  while (finalPath.size() > 1 && platform::IsPathDelim(finalPath.back())) finalPath.pop_back();
  if (!platform::IsPathDelim(finalPath.front()) && !(finalPath.size() > 1 && finalPath[1] == ':')) {
    finalPath = platform::CurrentDirectory() + platform::PathDelim() + finalPath;
  }
  Extraction extraction(archive, *tree, progress, finalPath);
  extraction.SetFixups((archive.header().flags & kHdrReparseFixups) != 0);
  if (Status checked = extraction.Check(); !checked) return checked.error();

  auto staging = platform::TempFolder::Create(".vk-extract", parent);
  if (!staging) return staging.error();
  if (Status written = extraction.WriteInto(staging->path()); !written) return written.error();
  const ImageEntry& root = tree->entries[0];
  if (Status timed = platform::SetFileWriteTime(staging->path(), TimeOfFileTime(root.writeTime));
      !timed) {
    return timed.error();
  }
  // The finished tree takes the target's name; the staging folder object then owns nothing.
  if (platform::DirExists(target)) {
    if (Status removed = platform::RemoveEmptyDir(target); !removed) return removed.error();
  }
  std::string from = staging->path();
  while (from.size() > 1 && platform::IsPathDelim(from.back())) from.pop_back();
  extraction.ApplySecurityBelowRoot();
  if (Status renamed = platform::RenamePath(from, target); !renamed) return renamed.error();
  extraction.ApplyRootSecurity(target);
  return extraction.report();
}

}  // namespace vk::imaging
