// The seam between the portable volume logic (uVolumeAccess.cpp, uPartitionVolumes.cpp) and what
// each system does for it (disk/linux/*_linux.cpp, disk/win32/*_win32.cpp). Not for callers
// outside the partition manager and the volume access.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "disk/uPartitionInfo.h"
#include "disk/uVolumeAccess.h"
#include "platform/PhysicalDisk.h"
#include "platform/Result.h"

namespace vk::internal {

// The file operations of one way of reaching a volume.
class TVolumeFiles {
 public:
  virtual ~TVolumeFiles() = default;
  virtual Status PutFile(const std::string& sourceFile, const std::string& target) = 0;
  virtual Status PutBytes(const std::string& target, const std::string& bytes) = 0;
  virtual Result<std::string> GetBytes(const std::string& path) = 0;
  virtual Status ReadChunks(const std::string& path, const TVolumeReadSink& sink) = 0;
  virtual Status MakeFolder(const std::string& path) = 0;
  virtual Result<std::vector<platform::DirEntry>> List(const std::string& folder) = 0;
  virtual bool IsFolder(const std::string& path) = 0;
  virtual bool Exists(const std::string& path) = 0;
  virtual Status RemoveFile(const std::string& path) = 0;
  virtual Status RemoveEmptyFolder(const std::string& path) = 0;
  virtual Status SetAttributes(const std::string& path, uint8_t attributes) = 0;
  virtual Result<platform::SpaceInfo> Space() = 0;
  // Writes what is still held in memory; called before the access ends.
  virtual Status Close() = 0;
};

// Files under a folder of the system's namespace (a drive root or mount point).
std::unique_ptr<TVolumeFiles> MakePathFiles(const std::string& root);
// Files of the FAT16/FAT32 volume of `entry` through the project's own FAT code; the disk is held
// for writing (`access`: ReadWrite or BootEntry) until the object is closed. Fails when the disk
// cannot be opened so or the partition holds no such file system.
Result<std::unique_ptr<TVolumeFiles>> MakeFatFiles(const TPartitionInfo& entry,
                                                   platform::DiskAccess access);

// A temporary place of a volume in the file namespace; Release undoes it in reverse order.
class TTemporaryPlace {
 public:
  virtual ~TTemporaryPlace() = default;
  virtual const std::string& Root() const = 0;
  virtual const std::string& Device() const = 0;
  // Idempotent; reports the first thing that could not be undone.
  virtual Status Release() = 0;
};

// ---- implemented once per system ----

// The existing drive root or mount point of the partition, empty when it has none.
std::string FindMountedRoot(const TPartitionInfo& entry);
// A temporary drive letter (Windows) or mount (Linux) for the partition.
Result<std::unique_ptr<TTemporaryPlace>> MakeTemporaryPlace(const TPartitionInfo& entry);
// See TPartitionManager::FindVolumeDevice.
std::string SystemVolumeDevice(int disk, uint64_t start, uint64_t length);
// See TPartitionManager::GetExtents.
Result<TArrDiskExtent> SystemExtents(const std::string& path);
// Formats the drive (Windows: FORMAT; Linux: the mount point or device) with the file-system
// name "FAT32", "ExFat" or "NTFS" and a label already cleaned.
Status SystemFormatDrive(const std::string& drive, const std::string& fileSystem,
                         const std::string& label);
// Formats the partition wherever it lies (image disks included).
Status SystemFormatPartition(const TPartitionInfo& entry, const std::string& fileSystem,
                             const std::string& label);
// Sets the volume label of the drive (Windows: a drive root) or of the partition wherever it lies
// (image disks included), the label as the user gave it (UTF-8).
Status SystemLabelDrive(const std::string& drive, const std::string& label);
Status SystemLabelPartition(const TPartitionInfo& entry, const std::string& label);
// Checks and repairs the drive; the partition wherever it lies.
Status SystemCheckDrive(const std::string& drive);
Status SystemCheckPartition(const TPartitionInfo& entry);
// The volume information of a drive root or mount point.
Result<TVolumeInformation> SystemVolumeInfo(const std::string& root);
// Removes a letter that is not ours (see TPartitionManager::RemoveLetter).
Status SystemRemoveLetter(const TPartitionInfo& entry);
// Free and total bytes of a drive root or mount point.
Result<platform::SpaceInfo> SystemSpace(const std::string& root);
// True when the partition manager should give entries temporary letters while reading a disk,
// as Windows does for real disks. Linux reads the facts from the volume itself instead.
bool ReadWithTemporaryLetters(const TPartitionInfo& entry);
int SystemCleanStale();

}  // namespace vk::internal
