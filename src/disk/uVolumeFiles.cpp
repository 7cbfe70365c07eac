// The two kinds of file operations behind TVolumeAccess: through a folder of the system's file
// namespace, and through the project's own FAT code at the partition's offset.
#include <algorithm>
#include <optional>

#include "fs/fat/FatVolume.h"
#include "disk/uVolumeProbe.h"
#include "disk/uVolumeSystem.h"
#include "platform/PhysicalDisk.h"
#include "platform/RawFile.h"
#include "platform/Strings.h"

namespace vk::internal {

namespace {

namespace fat = bootmedia::fat;

// A path inside the volume in the system's spelling, below `root`.
std::string Below(const std::string& root, const std::string& relative) {
  std::string path = root;
  // A path without parts yields `root` unchanged; otherwise a delimiter is added only where one is
  // missing, so on Windows "E:\" and "boot/a.cfg" give "E:\boot\a.cfg".
  for (const std::string& part : fat::SplitFatPath(relative)) {
    if (!path.empty() && !platform::IsPathDelim(path.back())) path += platform::PathDelim();
    path += part;
  }
  return path;
}

// "a/b/c" gives "a/b"; a name directly in the root gives "", which MakeFolder and List take as the
// root itself.
std::string ParentOf(const std::string& relative) {
  std::vector<std::string> parts = fat::SplitFatPath(relative);
  if (!parts.empty()) parts.pop_back();
  std::string parent;
  for (const std::string& p : parts) parent += (parent.empty() ? "" : "/") + p;
  return parent;
}

// Keeps only the root's path and hands each call to the system's file functions, so nothing stays
// open between calls and Close has nothing to end.
class PathFiles final : public TVolumeFiles {
 public:
  explicit PathFiles(std::string root) : root_(std::move(root)) {}

  Status PutFile(const std::string& sourceFile, const std::string& target) override {
    if (Status s = MakeFolder(ParentOf(target)); !s) return s;
    return platform::CopyOneFile(sourceFile, Below(root_, target), true);
  }
  Status PutBytes(const std::string& target, const std::string& bytes) override {
    if (Status s = MakeFolder(ParentOf(target)); !s) return s;
    return platform::WriteFileBytes(Below(root_, target), bytes);
  }
  Result<std::string> GetBytes(const std::string& path) override {
    return platform::ReadFileBytes(Below(root_, path));
  }
  Status ReadChunks(const std::string& path, const TVolumeReadSink& sink) override {
    constexpr size_t kChunk = 4u << 20;
    auto file = platform::RawFile::Open(Below(root_, path), platform::RawFile::Mode::Read);
    if (!file) return file.error();
    auto size = (*file)->Size();
    if (!size) return size.error();
    std::vector<char> buffer;
    // The size is taken once, before the loop, and the last piece is cut to what remains: a 9 MiB
    // file reaches the sink as 4, 4 and 1 MiB. An empty file never calls the sink and still
    // succeeds.
    for (uint64_t at = 0; at < *size;) {
      const size_t length = size_t(std::min<uint64_t>(kChunk, *size - at));
      buffer.resize(length);
      if (Status s = (*file)->ReadAt(at, buffer.data(), length); !s) return s;
      if (Status s = sink(buffer.data(), length); !s) return s;
      at += length;
    }
    return Status::Ok();
  }
  Status MakeFolder(const std::string& path) override {
    return platform::CreateDirs(Below(root_, path));
  }
  Result<std::vector<platform::DirEntry>> List(const std::string& folder) override {
    return platform::ListDir(Below(root_, folder));
  }
  bool IsFolder(const std::string& path) override {
    return platform::DirExists(Below(root_, path));
  }
  bool Exists(const std::string& path) override {
    return platform::PathExists(Below(root_, path));
  }
  Status RemoveFile(const std::string& path) override {
    const std::string full = Below(root_, path);
    // A read-only file cannot be deleted on Windows, so its attributes are cleared first; a
    // failure here is dropped because the deletion below returns its own status.
    IgnoreFailure(platform::ClearAttributes(full), kReadOnlyFailsNextStep);
    return platform::RemoveFile(full);
  }
  Status RemoveEmptyFolder(const std::string& path) override {
    return platform::RemoveEmptyDir(Below(root_, path));
  }
  Status SetAttributes(const std::string& path, uint8_t attributes) override {
    return platform::SetWindowsAttributes(Below(root_, path), attributes);
  }
  Result<platform::SpaceInfo> Space() override { return SystemSpace(root_); }
  Status Close() override { return Status::Ok(); }

 private:
  std::string root_;
};

// Owns the opened disk and the FAT volume that works on it. Close lets both go, so file operations
// must come before it.
class FatFiles final : public TVolumeFiles {
 public:
  FatFiles(std::unique_ptr<platform::PhysicalDisk> disk, std::unique_ptr<fat::FatVolume> volume)
      : disk_(std::move(disk)), volume_(std::move(volume)) {}

  Status PutFile(const std::string& sourceFile, const std::string& target) override {
    auto file = platform::RawFile::Open(sourceFile, platform::RawFile::Mode::Read);
    if (!file) return file.error();
    auto size = (*file)->Size();
    if (!size) return size.error();
    platform::RawFile& source = **file;
    // AddFile gets the size up front and fetches the content through the callback; `source` is
    // captured by reference, which holds because `file` lives until this method returns.
    return volume_->AddFile(target, *size, [&](uint64_t offset, void* buffer, size_t length) {
      return source.ReadAt(offset, buffer, length);
    });
  }
  Status PutBytes(const std::string& target, const std::string& bytes) override {
    return volume_->AddBytes(target, bytes);
  }
  Result<std::string> GetBytes(const std::string& path) override { return volume_->ReadAll(path); }
  Status ReadChunks(const std::string& path, const TVolumeReadSink& sink) override {
    return volume_->ReadChunks(path, sink);
  }
  Status MakeFolder(const std::string& path) override {
    if (fat::SplitFatPath(path).empty()) return Status::Ok();
    return volume_->MakeFolder(path);
  }
  Result<std::vector<platform::DirEntry>> List(const std::string& folder) override {
    auto entries = volume_->List(folder);
    if (!entries) return entries.error();
    std::vector<platform::DirEntry> out;
    for (const fat::FatEntry& e : *entries) out.push_back({e.name, e.isDir, e.size});
    return out;
  }
  bool IsFolder(const std::string& path) override {
    // The root has no entry in any folder for Find to return, so it is answered here; Exists and
    // MakeFolder single it out in the same way.
    if (fat::SplitFatPath(path).empty()) return true;
    auto entry = Find(path);
    return entry && entry->isDir;
  }
  bool Exists(const std::string& path) override {
    return fat::SplitFatPath(path).empty() || Find(path).has_value();
  }
  Status RemoveFile(const std::string& path) override { return volume_->Remove(path); }
  Status RemoveEmptyFolder(const std::string& path) override { return volume_->Remove(path); }
  Status SetAttributes(const std::string& path, uint8_t attributes) override {
    return volume_->SetAttributes(path, attributes);
  }
  Result<platform::SpaceInfo> Space() override {
    platform::SpaceInfo s;
    // Counts only the data clusters, without the tables and reserved sectors. The cast widens
    // before the multiplication: 2,000,000 clusters of 4096 bytes are 8,192,000,000 bytes, more
    // than 32 bits hold.
    s.total = uint64_t(volume_->layout().clusterCount) * volume_->layout().clusterBytes();
    // FAT knows no per-user quotas, so the caller's share equals the whole free space.
    s.freeForCaller = s.totalFree = volume_->FreeBytes();
    return s;
  }
  Status Close() override {
    // An empty volume_ marks an earlier Close, so a repeated call succeeds without another flush.
    if (!volume_) return Status::Ok();
    // The flush comes first because it needs both objects; its status is returned, but volume and
    // disk are released even when it fails.
    Status s = volume_->Flush();
    volume_.reset();
    disk_.reset();
    return s;
  }

 private:
  // The entry at `path` (names compared without regard to case, as FAT does).
  std::optional<fat::FatEntry> Find(const std::string& path) {
    // Looks up the last part in the listing of its parent folder: "EFI/BOOT" lists "EFI" and
    // searches for "BOOT". A listing that fails counts as not found.
    std::vector<std::string> parts = fat::SplitFatPath(path);
    if (parts.empty()) return std::nullopt;
    auto entries = volume_->List(ParentOf(path));
    if (!entries) return std::nullopt;
    for (const fat::FatEntry& e : *entries)
      if (EqualsNoCase(e.name, parts.back()) || EqualsNoCase(e.shortName, parts.back())) return e;
    return std::nullopt;
  }

  // Declared before volume_ so that it is destroyed after it; the volume was opened on this disk.
  std::unique_ptr<platform::PhysicalDisk> disk_;
  std::unique_ptr<fat::FatVolume> volume_;
};

}  // namespace

std::unique_ptr<TVolumeFiles> MakePathFiles(const std::string& root) {
  return std::make_unique<PathFiles>(root);
}

Result<std::unique_ptr<TVolumeFiles>> MakeFatFiles(const TPartitionInfo& entry,
                                                   platform::DiskAccess access) {
  auto disk = platform::PhysicalDisk::Open(entry.DiskNumber, access);
  if (!disk) return disk.error();
  auto volume = fat::FatVolume::Open(**disk, entry.Start, entry.Length);
  if (!volume) return volume.error();
  // Moving the owning pointers leaves the disk object at its address, so the volume opened on it
  // can go on using it.
  return std::unique_ptr<TVolumeFiles>(
      std::make_unique<FatFiles>(std::move(*disk), std::move(*volume)));
}

}  // namespace vk::internal
