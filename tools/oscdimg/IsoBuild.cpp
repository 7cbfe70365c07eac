/*
 * Runs a build from the options to the finished image. Naming sorts the tree and sharing marks
 * duplicates; both must come before the plan, which derives the sectors from them. Metadata is
 * made in memory as pairs of sector and bytes, while boot images and file data are copied from
 * disk. The first error ends the run, and once the temporary file exists, leaving BuildImage
 * without a successful Commit deletes it.
 */
#include "IsoBuild.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "Dedupe.h"
#include "ElTorito.h"
#include "Fields.h"
#include "ImageFile.h"
#include "ImageLayout.h"
#include "IsoNames.h"
#include "IsoTables.h"
#include "SourceTree.h"
#include "UdfTables.h"
#include "platform/Text.h"

namespace vk::iso {
namespace {

namespace fs = std::filesystem;

// The target may not lie in the source folder: the image would pack itself.
Status CheckTargetOutsideSource(const std::string& source, const std::string& target) {
  std::error_code ec;
  // weakly_canonical resolves links and dots in the part of a path that exists, so a target not
  // yet created can be compared too.
  const fs::path src = fs::weakly_canonical(fs::absolute(platform::FsPath(source)), ec);
  if (ec) return MakeError(kErrFileNotFound, "The source folder \"" + source + "\" cannot be resolved.");
  const fs::path tgt = fs::weakly_canonical(fs::absolute(platform::FsPath(target)), ec);
  if (ec) return MakeError(kErrFileNotFound, "The target \"" + target + "\" cannot be resolved.");
  if (fs::is_directory(tgt, ec)) return MakeError(kErrInvalidParameter, "The target \"" + target + "\" is a folder.");
  const fs::path folder = tgt.parent_path();
  if (!fs::is_directory(folder, ec)) {
    return MakeError(kErrFileNotFound, "The folder of the target \"" + target + "\" does not exist.");
  }
  // Compares whole path parts, not text: for source /a/b the target /a/b/x.iso uses up the source
  // and is refused, while /a/bc/x.iso differs at its second name and passes.
  auto s = src.begin();
  auto t = tgt.begin();
  for (; s != src.end() && t != tgt.end(); ++s, ++t) {
    if (s->empty()) {  // a trailing separator of the source
      s = src.end();
      break;
    }
    if (*s != *t) return Status::Ok();
  }
  if (s == src.end()) {
    return MakeError(kErrInvalidParameter, "The target \"" + target + "\" lies inside the source folder \"" + source + "\".");
  }
  return Status::Ok();
}

// Stops at the first file too large for the chosen form, before any sector is planned.
Status CheckFileSizes(const TreeNode& node, bool udf) {
  for (const auto& child : node.children) {
    if (child->isDir) {
      if (Status s = CheckFileSizes(*child, udf); !s) return s;
      continue;
    }
    if (!udf && child->size > kMaxSingleExtent) {
      return MakeError(kErrInvalidParameter, "The file \"" + child->sourcePath + "\" is " + std::to_string(child->size) +
                                                 " bytes; files of 4 GiB and more need the UDF form (-u1 -udfver102).");
    }
    if (udf && child->size > kUdfMaxFileBytes) {
      return MakeError(kErrInvalidParameter, "The file \"" + child->sourcePath + "\" is larger than this builder can describe (234 GiB).");
    }
  }
  return Status::Ok();
}

// Rounds down, so 999 of 1000 bytes give 99%, and 100% appears only when all is done. A total of 0
// counts as complete, which avoids a division by zero.
std::string Percent(uint64_t done, uint64_t total) {
  const uint64_t p = total ? done * 100 / total : 100;
  return std::to_string(p) + "% complete";
}

}  // namespace

Status BuildImage(const Options& o, const ProgressLine& progress) {
  auto label = MakeVolumeLabel(o.label);
  if (!label) return label.error();
  if (Status s = CheckTargetOutsideSource(o.source, o.target); !s) return s;
  auto boot = PrepareBootImages(o.boot);
  if (!boot) return boot.error();

  progress("Scanning source tree");
  ScanCounts counts;
  auto root = ScanSource(o.source, ScanOptions{o.includeHidden}, counts);
  if (!root) return root.error();
  progress("Scanning source tree complete (" + std::to_string(counts.files) + " files in " +
           std::to_string(counts.folders) + " directories)");
  if (Status s = CheckFileSizes(**root, o.udf); !s) return s;

  NameRules rules{o.longNames, o.keepLowerCase, o.ansiNames, o.udf};
  // Also fills the sorted child lists that PlanImage walks; without them the plan would find only
  // the root.
  if (Status s = AssignNames(**root, rules); !s) return s;

  if (o.shareIdentical) {
    progress("Looking for identical files");
    // Must come before the plan, which gives a file marked sameAs no sectors of its own but those
    // of its twin.
    auto saved = ShareIdenticalFiles(**root);
    if (!saved) return saved.error();
    progress("Identical files stored once, " + std::to_string(*saved) + " bytes saved");
  }

  auto plan = PlanImage(**root, std::move(*boot), o.udf);
  if (!plan) return plan.error();
  const uint64_t imageBytes = plan->totalSectors * kSectorSize;
  // The plan ends on a multiple of 16 sectors, so against the limit of 333000 an image of 332992
  // sectors passes and one of 333008 is refused.
  if (!o.noSizeLimit && imageBytes > kClassicCdBytes) {
    return MakeError(kErrInvalidParameter, "The image would be " + std::to_string(imageBytes) +
                                               " bytes, more than a CD holds (" + std::to_string(kClassicCdBytes) +
                                               " bytes); -m lifts the limit.");
  }

  VolumeFacts facts;
  facts.label = std::move(*label);
  facts.created = static_cast<int64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  facts.utc = o.utcTimes;

  auto image = ImageFile::CreateBeside(o.target);
  if (!image) return image.error();
  // The full size comes first: gaps between the structures are not written and must read as zeros.
  if (Status s = image->SetSize(imageBytes); !s) return s;

  std::vector<std::pair<uint64_t, std::string>> pieces;
  pieces.emplace_back(plan->pvdSector, VolumeDescriptor(*plan, **root, false, facts));
  // 0 means that there is no boot image; a real boot record lies at sector 17.
  if (plan->bootRecordSector) pieces.emplace_back(plan->bootRecordSector, BootRecordDescriptor(*plan));
  pieces.emplace_back(plan->jolietSector, VolumeDescriptor(*plan, **root, true, facts));
  pieces.emplace_back(plan->terminatorSector, TerminatorDescriptor());
  pieces.emplace_back(plan->isoPathL, PathTable(plan->isoDirs, false, false));
  pieces.emplace_back(plan->isoPathM, PathTable(plan->isoDirs, false, true));
  pieces.emplace_back(plan->jolietPathL, PathTable(plan->jolietDirs, true, false));
  pieces.emplace_back(plan->jolietPathM, PathTable(plan->jolietDirs, true, true));
  for (const TreeNode* dir : plan->isoDirs) pieces.emplace_back(dir->isoDirSector, DirectoryExtent(*dir, false, o.utcTimes));
  for (const TreeNode* dir : plan->jolietDirs) {
    pieces.emplace_back(dir->jolietDirSector, DirectoryExtent(*dir, true, o.utcTimes));
  }
  if (!plan->boot.empty()) pieces.emplace_back(plan->catalogSector, BootCatalog(*plan));
  if (o.udf) {
    for (auto& piece : UdfStructures(*plan, **root, facts)) pieces.push_back(std::move(piece));
  }
  for (const auto& [sector, bytes] : pieces) {
    if (Status s = image->WriteAt(sector * kSectorSize, bytes); !s) return s;
  }
  for (const BootImage& b : plan->boot) {
    // Copied without progress: boot images are not part of dataBytes, so counting them would push
    // the percentage past 100.
    if (Status s = image->CopyFileAt(uint64_t{b.sector} * kSectorSize, b.path, b.size, nullptr); !s) return s;
  }

  progress("Writing " + std::to_string(counts.files) + " files in " + std::to_string(counts.folders) + " directories to " +
           o.target);
  uint64_t done = 0;
  // No percentage reaches 101, so the first report always prints a line. After that a line appears
  // only when the whole percentage changes.
  uint64_t lastPercent = 101;
  auto report = [&](uint64_t bytes) {
    const uint64_t p = plan->dataBytes ? bytes * 100 / plan->dataBytes : 100;
    if (p != lastPercent) {
      lastPercent = p;
      progress(Percent(bytes, plan->dataBytes));
    }
  };
  report(0);
  for (const TreeNode* file : plan->dataFiles) {
    const uint64_t before = done;
    // CopyFileAt counts from 0 for each file, so `before` is added: 300 bytes done earlier and 200
    // of this file make 50% of 1000.
    Status s = image->CopyFileAt(file->dataSector * kSectorSize, file->sourcePath, file->size,
                                 [&](uint64_t fileBytes) { report(before + fileBytes); });
    if (!s) return s;
    done += file->size;
  }
  report(plan->dataBytes);
  return image->Commit(o.target);
}

}  // namespace vk::iso
