#include "imaging/ExtractMount.h"

#include "imaging/ImageExtractor.h"
#include "imaging/WimArchive.h"
#include "platform/Digest.h"
#include "platform/FileSystem.h"
#include "platform/Strings.h"

namespace vk::imaging {

namespace {

std::string WithoutTrailingDelimiter(std::string path) {
  while (path.size() > 1 && platform::IsPathDelim(path.back())) path.pop_back();
  return path;
}

// The record of a mount lives outside the mounted folder, so that the image's content stays
// exactly what the WIM holds. Its name comes from the folder's full path, which makes a second
// mount on the same folder find the first one.
std::string RecordFolder() { return platform::TempDirectory() + "velkaro-mounts"; }

std::string RecordPath(const std::string& folder) {
  const std::string given = WithoutTrailingDelimiter(folder);
  const std::string resolved = platform::ResolvedPath(given);
  const std::string full = resolved.empty() ? given : resolved;
  return RecordFolder() + platform::PathDelim() + platform::Sha1Hex(full) + ".mount";
}

}  // namespace

Status CheckFreshMountFolder(const std::string& folder) {
  const std::string path = WithoutTrailingDelimiter(folder);
  if (path.empty()) return MakeError(kErrInvalidParameter, "no mount folder was given");
  if (platform::DirExists(path)) {
    auto entries = platform::ListDir(path);
    if (!entries) return entries.error();
    if (!entries->empty()) {
      return MakeError(kErrInvalidParameter,
                       "the mount folder " + path + " is not empty; an image is mounted only "
                       "into a new or empty folder, and nothing in it is removed");
    }
    return Status::Ok();
  }
  if (platform::PathExists(path)) {
    return MakeError(kErrInvalidParameter, "the mount folder " + path + " is a file");
  }
  const size_t cut = path.find_last_of("/\\");
  const std::string parent = cut == std::string::npos ? std::string(".") : path.substr(0, cut + 1);
  if (!platform::DirExists(parent)) {
    return MakeError(kErrFileNotFound,
                     "the folder that should hold the mount folder " + path + " does not exist");
  }
  return Status::Ok();
}

bool IsExtractMounted(const std::string& folder) {
  return platform::FileExists(RecordPath(folder));
}

Status MountByExtracting(const std::string& wimPath, uint32_t index, const std::string& folder) {
  const std::string path = WithoutTrailingDelimiter(folder);
  if (Status fresh = CheckFreshMountFolder(path); !fresh) return fresh;
  if (IsExtractMounted(path)) {
    return MakeError(kErrInvalidParameter, "an image is already mounted at " + path);
  }
  auto archive = WimArchive::Open(wimPath);
  if (!archive) return archive.error();
  // The extraction wants a folder that does not exist or is empty; an empty folder that was
  // handed over is removed first so that the extraction's final rename can take its place, and
  // made again when the extraction fails, so that the folder is left as it was found.
  const bool existed = platform::DirExists(path);
  if (existed) {
    if (Status removed = platform::RemoveEmptyDir(path); !removed) return removed;
  }
  auto report = ExtractImage(**archive, index, path, {});
  if (!report) {
    if (existed) {
      IgnoreFailure(platform::CreateDirs(path),
                    "the empty folder was only handed over, and the failure is reported");
    }
    return report.error();
  }
  const std::string record = wimPath + "\n" + std::to_string(index) + "\n" +
                             platform::ResolvedPath(path) + "\n";
  Status written = platform::CreateDirs(RecordFolder());
  if (written) written = platform::WriteFileBytes(RecordPath(path), record);
  if (!written) {
    // Without its record the mount could never be undone by unmount, so it is taken back.
    IgnoreFailure(platform::DeleteTreeAt(path), "the mount is reported as failed either way");
    if (existed) {
      IgnoreFailure(platform::CreateDirs(path), "the empty folder was only handed over");
    }
    return MakeError(written.error().code,
                     "the mount of " + path + " cannot be recorded: " + written.error().text);
  }
  return Status::Ok();
}

Status UnmountExtracted(const std::string& folder, bool commit) {
  const std::string path = WithoutTrailingDelimiter(folder);
  if (!IsExtractMounted(path)) {
    return MakeError(kErrInvalidParameter, "no image is mounted at " + path);
  }
  if (commit) return MakeError(kErrNotSupported, kCommitNotAvailable);
  // Only the mount's own content goes: the folder was fresh and empty when it was mounted, so
  // everything in it now came from the image or was put there on the image's behalf.
  auto entries = platform::ListDir(path);
  if (!entries) return entries.error();
  for (const platform::DirEntry& entry : *entries) {
    if (Status removed = platform::DeleteTreeAt(path + platform::PathDelim() + entry.name);
        !removed) {
      return removed;
    }
  }
  return platform::RemoveFile(RecordPath(path));
}

}  // namespace vk::imaging
