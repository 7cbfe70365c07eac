// The disk inventory: the physical disks of the machine (or the sandbox's image disks), the
// questions the stick pages and tasks ask about one disk, and every disk-level operation of the
// stick pipeline as one call that goes to the tool adapter the worker put into its slot.
//
// Threads: scans run on task threads while pages read the list on the main thread, so the list,
// the filter, the changed flag and the last error are kept under one lock, and readers get
// shared, unchanging entries (TDiskRef). Partition data comes from the TPartitionManager, which
// has no lock of its own: the calls that read or re-read partitions run on task threads, one
// task at a time, as the partition manager requires.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "disk/uDiskInfo.h"
#include "disk/uPartitionInfo.h"
#include "platform/Result.h"
#include "platform/Sync.h"

namespace vk {

class TPartitionManager;

// Values of TDiskManager::Filter.
enum TDiskFilter : uint8_t { dfAll = 0, dfFixed = 1, dfRemovable = 2 };

// Purposes of CheckCapacity.
enum TCapacityPurpose : uint8_t { cpNewStick = 3, cpUpgradeStick = 4 };

// The sizes of the boot-environment branch in force, in MiB: the UD area's data and the EFI
// partition of a stick.
struct TBranchSizes {
  uint64_t UDSize = 0;
  uint64_t EFISize = 0;
};

// Used, total and free bytes of a partition's volume.
struct TPartitionSpace {
  uint64_t Used = 0;
  uint64_t Total = 0;
  uint64_t Free = 0;
};

// The sides of a partition resize, as the partition tool names them.
enum TResizeSide : uint8_t { rsLeft = 0, rsRight = 1, rsAuto = 2 };

// The disk-level operations. The worker fills the slots with its tool adapters when it creates
// the manager, so that the manager never names a tool. A slot answers success, or an Error whose
// text is the adapter's failure; the manager keeps that text as its own LastError.
struct TDiskOperations {
  // UD area cleared (unless there is none), then the partition tool's init of the disk.
  std::function<Status(int disk)> ClearStick;
  std::function<Status(int disk, bool zip, bool force, bool chs, uint64_t extendedMiB)> MakeUdArea;
  std::function<Result<uint64_t>(int disk)> GetUdSize;  // bytes of the UD area's stores
  std::function<Status(int disk, bool extended, const std::string& udName,
                       const std::string& sourceFile)>
      AddUdFile;
  std::function<Status(int disk, const std::string& menuFile)> SetUdMenu;
  std::function<Status(int disk)> ClearUdArea;
  std::function<Status(int disk, int index, int64_t changeMB, TResizeSide side)> ResizePartition;
  std::function<Status(int disk, int index)> DeletePartition;
  std::function<Status(int disk)> CreateEfiPartition;  // the hidden FAT32 partition "EFI"
  // Partition tool's delete-all, else the disk tool's.
  std::function<Status(int disk)> DeleteAllPartitions;

  // The two ways FormatFirstPartition formats: the system's volume format, and the partition
  // tool. File-system index 0 "FAT32", 1 "ExFat", 2 "NTFS".
  std::function<Status(int disk, int index, int fileSystem, const std::string& label)>
      FormatVolume;
  std::function<Status(int disk, int index, int fileSystem, const std::string& label)>
      FormatByPartitionTool;
  // The partition tool's file operations on a partition without a drive letter, the fallbacks
  // of CopyToStickPartition and ClearEfiFiles.
  std::function<Status(int disk, int index, const std::string& source,
                       const std::string& destination, uint32_t timeoutMs)>
      CopyByPartitionTool;
  std::function<Status(int disk, int index)> ClearByPartitionTool;
};

class TDiskManager {
 public:
  // The partition manager must outlive the inventory.
  explicit TDiskManager(TPartitionManager& partitions);

  TDiskOperations Operations;

  // Rebuilds the list from the disks present now, keeping those that pass the filter, and sets
  // Changed when the set of disks (numbers and names) differs from the one before. Partitions of
  // disks that are gone are dropped from the partition manager. True when a disk was found.
  bool Refresh();
  // The scan task's second half: re-reads the layout of every listed disk and marks as new each
  // disk whose number is not among `before` (nothing is new when `before` is empty, as after the
  // first scan). Layouts that cannot be read leave their disk without partitions.
  void ReadLayoutsAndMarkNew(const std::vector<int32_t>& before);

  uint8_t Filter() const;
  void SetFilter(uint8_t filter);  // takes effect at the next Refresh
  bool Changed() const;

  int Count() const;
  std::vector<TDiskRef> Disks() const;          // in enumeration order
  std::vector<int32_t> Numbers() const;
  TDiskRef Find(int number) const;              // null when the disk is not listed
  bool HasDisk(int number) const;
  // The listed removable disks that hold neither the system nor the program.
  std::vector<TDiskRef> StickCandidates() const;
  // Records what the BCD reader found about a disk: HoldsSystem and its BootStyle. False when
  // the disk is not listed.
  bool MarkBootManagerDisk(int number, int32_t bootStyle);

  // True when the disk is not listed, or another program holds it (an exclusive open fails).
  bool IsDiskBusy(int number) const;
  // True when the disk answers a size query now, listed or not (the presence test of the tasks).
  bool IsDiskPresent(int number) const;
  // 0..3 for a new stick, 0..4 for an upgrade (see docs/disks.md); 3 for any other purpose and
  // for a disk that is not listed.
  uint8_t CheckCapacity(int number, uint8_t purpose, const TBranchSizes& branch);
  // True when the volume that holds the system (the Windows folder; Linux: the root) has at
  // least `bytes` free; false when that volume cannot be asked.
  bool HasFreeSystemSpace(uint64_t bytes) const;

  // The EFI partition of a disk: the last FAT32 partition labelled "EFI", else the last FAT32
  // partition, else partition index 1 when the disk has two or more. Empty when none.
  std::optional<TPartitionInfo> FindEfiPartition(int number);
  // The EFI partition's size in bytes, 64-bit (an EFI partition of 4 GiB or more is reported
  // whole). Empty when the disk has none.
  std::optional<uint64_t> GetEfiSize(int number);
  // The space of partition index 0; all zero when there is none.
  TPartitionSpace GetFirstPartitionSpace(int number);

  // The partition that boots the running system: the first boot-flagged partition (MBR active
  // flag, GPT EFI system partition) of the fixed disks holding the boot manager (HoldsSystem),
  // else of the fixed disks holding the running system (RunsSystem), else of any fixed disk.
  // Empty when none.
  std::optional<TPartitionInfo> FindBootPartition();
  // The disk of that partition; -1 when none.
  int BootDiskNumber();
  // mount: the boot partition's letter (or mount point), a temporary one when it has none.
  // unmount: takes a temporary one away again and answers what remains ("" when none).
  Result<std::string> MountBootPartition(bool mount);

  // Deletes every file and folder of the disk's EFI partition. Like the slots below, refused for a
  // protected disk (TDiskInfo::IsProtected), and so is CopyToStickPartition.
  Status ClearEfiFiles(int number);
  // Copies `source` (a file, a folder, or a folder with a pattern such as "UEFI\*") into the
  // partition at `index` (-1: the EFI partition). A destination with an extension names the
  // target file when the source is a file; otherwise `destination` is the folder, below the
  // partition's root, that receives the source ("" is the root). `timeoutMs` bounds the partition
  // tool when it has to do the copy (0: no bound).
  Status CopyToStickPartition(int number, int index, const std::string& source,
                              const std::string& destination, uint32_t timeoutMs);
  // Removes the drive letter or mount point of the disk's EFI partition. Fails when the disk is
  // not listed, its layout cannot be read or it has no EFI partition; succeeds when the partition
  // had no letter or the letter was removed.
  Status ReleaseEfiLetter(int number);

  // The operation slots, each after the check that the disk is listed, is not protected (see
  // TDiskInfo::IsProtected) and the slot is set. ClearStick, ResizePartition and
  // CreateEfiPartition re-read the disk's layout after a success.
  Status ClearStick(int number);
  Status MakeUdArea(int number, bool zip, bool force, bool chs, uint64_t extendedMiB);
  Result<uint64_t> GetUdSize(int number);
  Status AddUdFile(int number, bool extended, const std::string& udName,
                   const std::string& sourceFile);
  // AddUdFile for every entry of `files` that is not a folder, named `prefix` + "\" + its path
  // relative to `baseFolder`; stops at the first failure.
  Status AddUdFiles(int number, const std::vector<std::string>& files, const std::string& prefix,
                    const std::string& baseFolder);
  Status SetUdMenu(int number, const std::string& menuFile);
  Status ClearUdArea(int number);
  Status ResizePartition(int number, int index, int64_t changeMB, TResizeSide side);
  Status DeletePartition(int number, int index);
  Status CreateEfiPartition(int number);
  // Formats partition index 0: the system's format first (on Windows XP only for a file system
  // other than NTFS), then the partition tool for FAT32 and NTFS when that did not succeed.
  Status FormatFirstPartition(int number, int fileSystem, const std::string& label);
  Status DeleteAllPartitions(int number);

  // The text of the last failure of any operation above.
  std::string LastError() const;

 private:
  struct State {
    std::vector<std::shared_ptr<TDiskInfo>> disks;
    uint8_t filter = dfAll;
    bool changed = false;
  };

  // Keeps the error's text as LastError, and Fail answers the error as well.
  void Remember(const Error& error) const;
  Status Fail(Error error) const;
  // Checks that the disk is listed, may be changed as a stick, and the slot is set.
  Status CheckStickSlot(int number, bool slotSet, const char* operation) const;
  // Re-reads the disk's layout after an operation changed it.
  Status ReadLayout(int number);
  std::optional<TPartitionInfo> Partition(int number, int index);

  TPartitionManager& partitions_;
  platform::MutexProtected<State> state_;
  mutable platform::MutexProtected<std::string> lastError_;
};

}  // namespace vk
