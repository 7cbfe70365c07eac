// The partition manager: the partitions of every disk that has been read, numbered the way the
// user and the external partition tools count them. The worker owns one manager; the disk
// inventory and the tasks read partitions through it.
//
// The manager has no lock: a disk's entries are read only after the task that re-read that disk
// has finished, so readers and the one writer never overlap.
//
// "Drive" and "letter" below mean the volume's place in the file namespace: "E:" on Windows, the
// mount point ending in "/" on Linux (docs/volume-access.md). The file-system index of the
// format calls is 0 "FAT32", 1 "ExFat", 2 "NTFS".
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "disk/uPartitionInfo.h"
#include "disk/uVolumeAccess.h"
#include "platform/Result.h"

namespace vk {

class TPartitionManager {
 public:
  // The first manager of a process also cleans up the temporary mounts that runs which died
  // left behind (CleanStaleVolumeAccess).
  TPartitionManager();
  // Gives back every temporary letter still held.
  ~TPartitionManager();
  TPartitionManager(const TPartitionManager&) = delete;
  TPartitionManager& operator=(const TPartitionManager&) = delete;

  // Replaces all entries of disk `number` by its partitions in order of starting offset. The
  // disk's entries are dropped first, so a disk that cannot be opened or read keeps none; the
  // failure's text is also kept as LastError. Each entry gets its volume's device, letter (or
  // mount point), label, serial, file system and sizes. Windows reads real disks' volumes
  // through their letters, giving a partition without one a temporary letter and taking it
  // away again before returning; Linux and image disks read the volume's own structures, so
  // reading never mounts anything. Volumes that cannot be read keep empty facts and
  // `TotalBytes` = `Length`.
  Status ReadDisk(int number);

  // The number of entries of disk `number`.
  int Count(int number) const;
  // The entry of disk `number` with `Index` == index, nullptr when there is none. Pointers stay
  // valid until that disk is read again or removed.
  TPartitionInfo* Item(int number, int index);
  const TPartitionInfo* Item(int number, int index) const;
  // The first entry whose `DriveLetter` equals `letter` without regard to case ("E:"), nullptr
  // when none; an empty letter matches nothing.
  TPartitionInfo* FindByLetter(std::string_view letter);
  // Drops all entries of disk `number`, giving their temporary letters back first.
  void RemoveDisk(int number);
  // The roots of the drives that carry a partition read so far ("E:\", "/media/stick/").
  const std::vector<std::string>& DriveRoots() const { return driveRoots_; }
  void ClearDriveRoots() { driveRoots_.clear(); }

  // ---- Volumes (uPartitionVolumes.cpp; the system's part in disk/<os>/) ----

  // The volume device of the partition (disk, start, length), empty when there is none.
  // Windows: "\Device\HarddiskVolumeN" for the first N in 1..255 whose extents match exactly.
  // Linux: the partition's block device ("/dev/sdb1") of a real disk; for an image disk the loop
  // device attached to exactly that range of the image, if one is.
  std::string FindVolumeDevice(int disk, uint64_t start, uint64_t length);

  // The partition's letter. Windows: the first drive root (A: and B: skipped) whose extents match
  // the entry; Linux: the mount point of its device in /proc/self/mountinfo. When there is none,
  // temporary letters are allowed and the entry is visible, a temporary one is given
  // (AssignTempLetter). Empty when none could be had (LastError says why).
  std::string FindLetter(TPartitionInfo& entry, bool allowTemp);
  // Gives the entry a temporary letter and sets `TempLetter`. Windows: the first letter C..Z that
  // is not a drive root or is one that reports no size, defined for `DeviceName`, else for
  // "\Device\Harddisk%d\Partition%d" (disk, `VolumeIndex`). Linux: a temporary mount (kernel or
  // FUSE, loop device for image disks; root rights needed). Empty on failure (LastError).
  std::string AssignTempLetter(TPartitionInfo& entry);
  // The entry's access path. With a letter: when it is temporary and mount is false it is taken
  // away (and `TempLetter` and `DriveLetter` cleared); the remaining letter is returned. Without a
  // letter: mount true finds or gives one (FindLetter with temporary letters); mount false
  // returns the partition tools' address "%d:%d" (disk number + 1, `VolumeIndex`). Fails when the
  // text would be empty or giving a letter back failed.
  Result<std::string> GetAccessPath(TPartitionInfo& entry, bool mount);
  // Takes away whatever letter the entry has, temporary or not. Windows: the definition for
  // `DeviceName`, else "\Device\Harddisk%d\Partition%d", else the mount point; Linux: unmounts
  // it. Succeeds when the entry had no letter.
  Status RemoveLetter(TPartitionInfo& entry);

  // The extents of a volume. Windows: `path` is a drive "X:" (opened as "\\.\X:") or a volume
  // device path. Linux: a mount point or a block device; a loop device over an image disk of the
  // sandbox reports that image disk's number and the loop device's offset.
  Result<TArrDiskExtent> GetExtents(const std::string& path);

  // Quick format of a drive. Windows: "FORMAT %s /FS:%s /V:%s /Q /X /Y" in the system folder,
  // without time-out, success on exit code 0. Linux: `drive` is a mount point or block device;
  // what is mounted there is unmounted first (as /X does) and mkfs.fat -F 32, mkfs.exfat or
  // mkfs.ntfs --fast runs on the device. The label loses its blanks and every character that is
  // not allowed in a volume label.
  Status FormatVolume(const std::string& drive, int fileSystem, const std::string& label);
  // Quick format of the entry's partition on any disk, image disks included: Windows real disks
  // through a letter (temporary when needed) and FormatVolume; image disks and Linux as
  // FormatVolume does on Linux, with FAT32 made by the project's own FAT code where mkfs cannot
  // run (no root rights or no loop device; always on Windows image disks). exFAT and NTFS
  // without a tool fail with the name of the missing package.
  Status FormatPartitionVolume(TPartitionInfo& entry, int fileSystem, const std::string& label);

  // Gives the entry's volume the label `label` (UTF-8) without touching its files. Windows real
  // disks: the system's label call on the letter (a temporary one when needed). Otherwise FAT is
  // labelled by the project's own FAT code in the OEM code page of the system that reads it
  // (Windows: the machine's; Linux, which has none: 936, as Chinese Windows reads it), exFAT and
  // NTFS on Linux by exfatlabel and ntfslabel on the partition's device (a loop device for image
  // disks, root rights needed). Fails with the tool's text or naming what is missing; a label
  // longer than the file system holds fails rather than being cut.
  Status SetPartitionLabel(TPartitionInfo& entry, const std::string& label);

  // Checks and repairs a drive. Windows: "CHKDSK %s /F /X". Linux: `drive` is a mount point or
  // block device; it is unmounted first, then fsck.fat -a, fsck.exfat -y or ntfsfix runs on it.
  // Success when the checker ends with the file system clean or repaired.
  Status CheckVolume(const std::string& drive);
  // The check of the entry's partition on any disk, image disks included (the checker runs on a
  // loop device over the partition of an image disk).
  Status CheckPartitionVolume(TPartitionInfo& entry);
  // Checks every drive root (A: and B: skipped) whose extents lie on disk `number`; true when at
  // least one check succeeded. On Linux and for image disks every partition of the disk that
  // carries a file system is checked instead, mounted or not.
  Status CheckDiskVolumes(int number);

  // Label, serial number and file-system name of the volume at `root` (a drive root or mount
  // point). Windows asks the system with critical-error boxes switched off; Linux reads the
  // volume's own boot sector (FAT, exFAT, NTFS) through the mounted device.
  Result<TVolumeInformation> GetVolumeInfo(const std::string& root);

  // Access to the files of the entry's volume; see TVolumeAccess. This is how callers copy into
  // and clear partitions on every system, image disks included.
  Result<std::unique_ptr<TVolumeAccess>> OpenVolume(const TPartitionInfo& entry, TVolumeNeed need);

  // "FAT32", "ExFat" or "NTFS" for the indexes 0, 1, 2; empty for any other.
  static std::string FileSystemName(int index);

  // The text of the last failure, empty after a success.
  const std::string& LastError() const { return lastError_; }

 private:
  Status Fail(const Error& error);

  // Fills letter, device, label, serial, file system and sizes of a freshly numbered entry, as
  // ReadDisk does, giving back a temporary letter it took.
  void FillVolumeFields(TPartitionInfo& entry);
  // Gives back the entry's temporary letter, if it has one, and clears `TempLetter` and
  // `DriveLetter`.
  Status ReleaseTemporary(TPartitionInfo& entry);
  void AddDriveRoot(const std::string& root);

  // Entries of all disks; owned one by one so that pointers survive reads of other disks.
  std::vector<std::unique_ptr<TPartitionInfo>> entries_;
  // The temporary letters (mounts) given by this manager, by entry.
  std::map<const TPartitionInfo*, std::unique_ptr<internal::TTemporaryPlace>> temporary_;
  std::vector<std::string> driveRoots_;
  std::string lastError_;
};

}  // namespace vk
