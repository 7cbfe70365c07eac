/*
 * Gives file operations on one partition's volume, however it can be reached. Open picks the way:
 * an existing mount, then the program's own FAT code if only files are needed, then a temporary
 * place. Each way yields a `files_` object, and the copy, read, list and remove methods all work
 * through it. Release ends the access, after which those methods fail, or report false in the case
 * of Exists.
 */
#include "disk/uVolumeAccess.h"

#include "app/uFileFunctions.h"
#include "fs/fat/FatVolume.h"
#include "disk/uVolumeSystem.h"
#include "platform/PhysicalDisk.h"

namespace vk {

namespace {

namespace fat = bootmedia::fat;

// A folder with no path parts is the root, and its entries get no leading slash: "" and "a.txt"
// give "a.txt", while "boot" gives "boot/a.txt".
std::string JoinInside(const std::string& folder, const std::string& name) {
  if (fat::SplitFatPath(folder).empty()) return name;
  return folder + "/" + name;
}

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

}  // namespace

Result<std::unique_ptr<TVolumeAccess>> TVolumeAccess::Open(const TPartitionInfo& entry,
                                                           TVolumeNeed need, TVolumeUse use) {
  // The disk guard would refuse the writes anyway; saying so at the open is clearer than a
  // failure in the middle of a file operation.
  if (use == TVolumeUse::vuBootEntry && !entry.IsBoot)
    return MakeError(kErrAccessDenied, "partition " + std::to_string(entry.Index + 1) +
                                           " of disk " + std::to_string(entry.DiskNumber) +
                                           " is no boot partition and takes no boot-entry writes");
  std::unique_ptr<TVolumeAccess> access(new TVolumeAccess());
  // An existing mount is used whatever the need. No `place_` is set, so Release closes the files
  // but leaves the mount alone.
  if (std::string root = internal::FindMountedRoot(entry); !root.empty()) {
    access->way_ = TVolumeWay::vwMounted;
    access->root_ = root;
    access->files_ = internal::MakePathFiles(root);
    return access;
  }
  Error fatError;
  if (need == TVolumeNeed::vnFiles) {
    auto files = internal::MakeFatFiles(entry, use == TVolumeUse::vuBootEntry
                                                   ? platform::DiskAccess::BootEntry
                                                   : platform::DiskAccess::ReadWrite);
    if (files) {
      access->way_ = TVolumeWay::vwOwnFat;
      access->files_ = std::move(*files);
      return access;
    }
    // Kept because the temporary place may fail too, and one of the two errors must then be
    // chosen.
    fatError = files.error();
  }
  auto place = internal::MakeTemporaryPlace(entry);
  if (!place) {
    // A FAT volume the own code could not open (the disk held elsewhere, a damaged table) says
    // more than the missing temporary place; for other file systems the place's reason counts.
    if (need == TVolumeNeed::vnFiles && fatError.code != kErrInvalidParameter) return fatError;
    return place.error();
  }
  // `place_` now owns the mount or letter and holds it for as long as this access lasts.
  access->way_ = TVolumeWay::vwTemporary;
  access->root_ = (*place)->Root();
  access->device_ = (*place)->Device();
  access->place_ = std::move(*place);
  access->files_ = internal::MakePathFiles(access->root_);
  return access;
}

TVolumeAccess::TVolumeAccess() = default;

// Callers that need to know how the release went call Release themselves; a destructor has no
// one to tell.
TVolumeAccess::~TVolumeAccess() { (void)Release(); }

// The files are closed before the place beneath them is taken away. Both steps run even if the
// first fails, and the first failure is the one returned. A second call finds nothing left and
// succeeds, so the destructor may follow an explicit release.
Status TVolumeAccess::Release() {
  Status result;
  if (files_) {
    result = files_->Close();
    files_.reset();
  }
  if (place_) {
    Status undone = place_->Release();
    if (result && !undone) result = undone;
    place_.reset();
  }
  return result;
}

namespace {
Error Closed() { return MakeError(kErrInvalidFunction, "the volume access has ended"); }
}  // namespace

Status TVolumeAccess::CopyFileTo(const std::string& sourceFile, const std::string& target) {
  if (!files_) return Closed();
  // Checked before the target is touched, so a missing source changes nothing on the volume.
  if (!platform::FileExists(sourceFile))
    return MakeError(kErrFileNotFound, sourceFile + " is not an existing file");
  return files_->PutFile(sourceFile, target);
}

// Copies a file, a folder or a mask's matches, calling itself for each entry found. The first
// failure stops it, and what was copied until then stays.
Status TVolumeAccess::CopyInto(const std::string& source, const std::string& targetFolder) {
  if (!files_) return Closed();
  if (Status s = files_->MakeFolder(targetFolder); !s) return s;
  const std::string name = ExtractFileName(source);
  // Only the last part of the path may be a mask. Matching folders are copied with their contents,
  // and a mask that matches nothing is a success.
  if (HasWildcard(name)) {
    const std::string folder = ExtractFileDir(source);
    auto entries = platform::ListDir(folder.empty() ? "." : folder);
    if (!entries) return entries.error();
    for (const platform::DirEntry& e : *entries) {
      if (!MatchesMask(e.name, name)) continue;
      if (Status s = CopyInto(IncludeTrailingDelimiter(folder) + e.name, targetFolder); !s)
        return s;
    }
    return Status::Ok();
  }
  if (platform::FileExists(source)) return files_->PutFile(source, JoinInside(targetFolder, name));
  if (!platform::DirExists(source))
    return MakeError(kErrFileNotFound, source + " does not exist");
  // A folder is copied as itself, with everything in it, like the shell's copy into a folder.
  const std::string inside = JoinInside(targetFolder, ExtractFileName(ExcludeTrailingDelimiter(source)));
  // Made before its contents are listed, so an empty folder is copied as well: "x/boot" into "efi"
  // creates "efi/boot".
  if (Status s = files_->MakeFolder(inside); !s) return s;
  auto entries = platform::ListDir(source);
  if (!entries) return entries.error();
  for (const platform::DirEntry& e : *entries)
    if (Status s = CopyInto(IncludeTrailingDelimiter(source) + e.name, inside); !s) return s;
  return Status::Ok();
}

Status TVolumeAccess::PutBytes(const std::string& target, const std::string& bytes) {
  if (!files_) return Closed();
  return files_->PutBytes(target, bytes);
}

Result<std::string> TVolumeAccess::GetBytes(const std::string& path) {
  if (!files_) return Closed();
  return files_->GetBytes(path);
}

Status TVolumeAccess::ReadChunks(const std::string& path, const TVolumeReadSink& sink) {
  if (!files_) return Closed();
  return files_->ReadChunks(path, sink);
}

Status TVolumeAccess::MakeFolder(const std::string& path) {
  if (!files_) return Closed();
  return files_->MakeFolder(path);
}

Result<std::vector<platform::DirEntry>> TVolumeAccess::List(const std::string& folder) {
  if (!files_) return Closed();
  return files_->List(folder);
}

// An ended access answers false here, the same as for a missing path.
bool TVolumeAccess::Exists(const std::string& path) { return files_ && files_->Exists(path); }

// Works from the bottom up, since RemoveEmptyFolder comes last and needs the folder's contents
// gone. A failure on the way leaves the rest in place, but what was already removed is lost.
Status TVolumeAccess::RemovePath(const std::string& path) {
  if (!files_) return Closed();
  // A path that does not exist is no folder either, so RemoveFile decides what is reported for it.
  if (!files_->IsFolder(path)) return files_->RemoveFile(path);
  auto entries = files_->List(path);
  if (!entries) return entries.error();
  for (const platform::DirEntry& e : *entries)
    if (Status s = RemovePath(JoinInside(path, e.name)); !s) return s;
  return files_->RemoveEmptyFolder(path);
}

Status TVolumeAccess::SetAttributes(const std::string& path, uint8_t attributes) {
  if (!files_) return Closed();
  return files_->SetAttributes(path, attributes);
}

// Empties the root entry by entry and stops at the first failure. Through the own FAT code no name
// is spared, not even the two skipped below.
Status TVolumeAccess::ClearAll() {
  if (!files_) return Closed();
  auto entries = files_->List("");
  if (!entries) return entries.error();
  for (const platform::DirEntry& e : *entries) {
    // The folders the system keeps on every volume of its own are not the user's files.
    if (way_ != TVolumeWay::vwOwnFat &&
        (e.name == "System Volume Information" || e.name == "lost+found"))
      continue;
    if (Status s = RemovePath(e.name); !s) return s;
  }
  return Status::Ok();
}

Result<platform::SpaceInfo> TVolumeAccess::Space() {
  if (!files_) return Closed();
  return files_->Space();
}

int CleanStaleVolumeAccess() { return internal::SystemCleanStale(); }

}  // namespace vk
