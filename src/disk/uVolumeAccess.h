// Access to the files of one partition's volume, the same way on every system and for image
// disks as well as real ones.
//
// A volume is reached in the first of these ways that works (docs/volume-access.md):
//   1. It already has a place in the system's file namespace: a drive letter on Windows, a mount
//      point on Linux (/proc/self/mountinfo). Nothing is undone later.
//   2. FAT16/FAT32 volumes are read and written by the project's own FAT code directly at the
//      partition's offset, through the disk facility: no rights, no mount, no letter; works on
//      image disks on both systems. Only when the caller does not need a path.
//   3. A temporary place, taken away again when the access ends:
//      Windows: a temporary drive letter defined for the volume device (real disks only).
//      Linux (as root): a loop device over the partition of an image disk (or the partition's
//      block device), mounted by the kernel when it has the file system, else through FUSE
//      (ntfs-3g for NTFS, exfat-fuse for exFAT), on a private folder that carries the process id.
// When no way works the access fails with a text that names what is missing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "disk/uPartitionInfo.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/Result.h"

namespace vk {

// One extent of a volume on a physical disk, as the system's volume extents query reports it.
struct TDiskExtent {
  uint32_t DiskNumber = 0;
  uint64_t StartingOffset = 0;  // bytes
  uint64_t ExtentLength = 0;    // bytes
};
using TArrDiskExtent = std::vector<TDiskExtent>;

// What the volume information query answers. File-system names are the Windows ones on every
// system: "FAT" (FAT12/16), "FAT32", "exFAT", "NTFS".
struct TVolumeInformation {
  std::string Label;
  uint32_t Serial = 0;
  std::string FileSystem;
};

// How an access reaches the volume.
enum class TVolumeWay {
  vwMounted,    // an existing drive letter or mount point, not ours to take away
  vwOwnFat,     // the project's FAT code at the partition's offset; there is no path
  vwTemporary,  // a temporary letter (Windows) or mount (Linux) that this access takes away
};

// What the caller needs.
enum class TVolumeNeed {
  vnFiles,  // reading and writing files through this object; any way will do
  vnPath,   // a path in the system's file namespace (for tools that are handed a folder)
};

// Whose writes the access carries.
enum class TVolumeUse {
  vuOrdinary,   // any partition of a disk that holds neither the system nor the program
  vuBootEntry,  // the boot-entry operations: a boot partition (MBR active, GPT EFI system
                // partition) of any disk, the system's own included; the own FAT way opens the
                // disk with platform::DiskAccess::BootEntry, which refuses every write outside
                // the disk's boot ranges
};

namespace internal {
class TVolumeFiles;
class TTemporaryPlace;
}  // namespace internal

// Takes the bytes of a file being read, piece after piece in file order; a failure it returns
// ends the read with that failure.
using TVolumeReadSink = std::function<Status(const void* data, size_t length)>;

class TVolumeAccess {
 public:
  // Opens access to the volume of `entry` (disk number, start and length are what count). For
  // vnFiles the ways are tried in the order above; for vnPath way 2 is left out. Fails with a
  // text naming what is missing ("mounting an NTFS partition needs root rights", "no drive
  // letter is free", "the partition holds no file system this program can read"). With
  // vuBootEntry the entry must be a boot partition (`IsBoot`), else the open fails with
  // kErrAccessDenied; the temporary places keep their own rules (Linux never mounts a
  // partition of a disk that holds the system).
  static Result<std::unique_ptr<TVolumeAccess>> Open(const TPartitionInfo& entry, TVolumeNeed need,
                                                     TVolumeUse use = TVolumeUse::vuOrdinary);
  ~TVolumeAccess();
  TVolumeAccess(const TVolumeAccess&) = delete;
  TVolumeAccess& operator=(const TVolumeAccess&) = delete;

  TVolumeWay Way() const { return way_; }
  // The volume's root with the trailing delimiter ("E:\", "/tmp/velkaro-volumes/mnt-123-1/"); empty
  // for vwOwnFat.
  const std::string& Root() const { return root_; }
  // The device the volume was reached through: "\Device\HarddiskVolume7", "/dev/sdb1", or the
  // loop device over an image disk's partition; empty when none was needed.
  const std::string& Device() const { return device_; }

  // File operations; paths inside the volume are relative to its root and may use '/' or '\'.
  // Each fails with a text when the volume cannot do it (a missing file, no space, a disk error).
  //
  // Copies one file to `target` (a file path), creating the missing folders on the way.
  Status CopyFileTo(const std::string& sourceFile, const std::string& target);
  // Copies `source` — a file, a folder with its contents, or a file pattern with '*'/'?' in its
  // last part — into the folder `targetFolder` ("" for the root), which is created when missing.
  Status CopyInto(const std::string& source, const std::string& targetFolder);
  // Writes `bytes` as the file `target`, replacing it; creates the missing folders.
  Status PutBytes(const std::string& target, const std::string& bytes);
  // The whole content of a file.
  Result<std::string> GetBytes(const std::string& path);
  // Hands the content of a file to `sink` piece after piece (at most a few MiB each), in file
  // order, so that a file of any size is read without being held in memory. Fails when the file
  // cannot be opened or read, or with the sink's failure.
  Status ReadChunks(const std::string& path, const TVolumeReadSink& sink);
  // Creates a folder and its missing parents; an existing folder is fine.
  Status MakeFolder(const std::string& path);
  // The entries of a folder ("" for the root), without "." and "..".
  Result<std::vector<platform::DirEntry>> List(const std::string& folder);
  // True when a file or folder exists at `path`.
  bool Exists(const std::string& path);
  // Deletes a file, or a folder with everything in it.
  Status RemovePath(const std::string& path);
  // Sets the Windows attribute bits of a file or folder (read-only 0x01, hidden 0x02, system
  // 0x04, archive 0x20; 0 for none). Fails on a file system that keeps no such bits where this
  // system reaches it (exFAT through FUSE on Linux), naming the path.
  Status SetAttributes(const std::string& path, uint8_t attributes);
  // Deletes everything under the root (the volume itself stays).
  Status ClearAll();
  // Free and total bytes of the volume.
  Result<platform::SpaceInfo> Space();

  // Ends the access now and reports how that went: for vwTemporary, the file system is synced
  // and unmounted (Linux; a busy one is retried, then detached lazily and reported), the loop
  // device detached and the folder removed, or the temporary letter removed (Windows); for the
  // other ways it only closes. Later calls and the destructor do nothing more.
  Status Release();

 private:
  TVolumeAccess();

  TVolumeWay way_ = TVolumeWay::vwMounted;
  std::string root_;
  std::string device_;
  std::unique_ptr<internal::TTemporaryPlace> place_;  // vwTemporary: what to undo
  std::unique_ptr<internal::TVolumeFiles> files_;     // the file operations of the way
};

// Removes the folders of temporary mounts that processes which no longer run left behind,
// unmounting what is still mounted on them and detaching their loop devices first (Linux; a
// program that dies cannot run destructors). Windows keeps no such folders: returns 0 there.
// Returns how many folders were cleaned.
int CleanStaleVolumeAccess();

}  // namespace vk
