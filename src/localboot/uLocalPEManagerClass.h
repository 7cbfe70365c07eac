// TLocalPEManagerClass: the local PE's record in the backup task file (BackupDir +
// "System\Config.ini"): the local-mode keys of the section `Velkaro` (the default before the PE
// entry, the branch, whether the entry is meant to stay), the pending PE task of the section
// `Task` that the PE runs after a restart, and where the installed PE folder is (docs/local-pe.md).
//
// One instance lives in the background worker; the task threads and the pages use it one at a
// time, as only one boot-entry task runs at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "disk/uPartitionInfo.h"
#include "platform/Result.h"

namespace vk {

class TAppConfig;
class TBCDEditClass;
class TDiskManager;
class TPartitionManager;

// The folder below a partition's root that holds the local PE.
inline constexpr const char* kPEFolderName = "IVKR";

class TLocalPEManagerClass {
 public:
  // The configuration, the BCD adapter and the disk inventory must outlive the manager.
  TLocalPEManagerClass(const TAppConfig& config, TBCDEditClass& bcd, TDiskManager& disks,
                       TPartitionManager& partitions);
  // Deletes TempFolder when it is set.
  ~TLocalPEManagerClass();
  TLocalPEManagerClass(const TLocalPEManagerClass&) = delete;
  TLocalPEManagerClass& operator=(const TLocalPEManagerClass&) = delete;

  std::string TaskFile;     // BackupDir + "System\Config.ini"; "" while BackupDir is unknown
  bool StateKnown = false;  // State has been computed
  uint8_t State = 0;        // 0, 1, 2 as TBCDEditClass::LocalPEState
  std::string TempFolder;   // deleted with the manager when set

  // The pending PE task. Both find the partitions of the Windows drive and of the image file's
  // drive; when either is not found (or the task file is unknown) nothing is written and the
  // answer is false. Otherwise the section `Task` is erased and written anew; false when a
  // write fails.
  bool WriteBackupTask(uint8_t type, const std::string& imageFile, bool autoRun,
                       uint8_t compression, const std::string& description);
  bool WriteRestoreTask(uint8_t type, const std::string& imageFile, bool downloaded,
                        bool autoRun, int32_t index);
  // Erases the section `Task`; true when it is gone afterwards.
  bool ClearTask();
  // The key `Task` of the section `Task` (0 backup, 1 restore), 0 when missing.
  int TaskKind() const;
  // State is 2 and the pending task's `File` is `file` in any letter case.
  bool IsPendingTaskFile(const std::string& file);
  // In WinPE: the section `Task` exists; elsewhere: State is 2 and the section exists.
  bool HasPendingTask();

  // `Default` of the section `Velkaro`: the boot entry to make the default again at removal.
  std::string PreviousDefault() const;
  // Writes `Default` when it differs from the value the file holds. Fails when the file is
  // unknown or cannot be written.
  Status SetPreviousDefault(const std::string& text);
  // `Install` of the section `Velkaro` (false when missing).
  bool Installed() const;
  // Writes `Install` when it differs. Fails as SetPreviousDefault.
  Status SetInstalled(bool installed);
  // `Branch` of the section `Velkaro` (0 when missing).
  int BranchNumber() const;

  // State, computed once with TBCDEditClass::LocalPEState of the system store.
  uint8_t CachedState();
  // Forgets the computed state, so that the next CachedState reads the store again.
  void ForgetState() { StateKnown = false; }

  // The folder of the installed PE, with its trailing "\": with a BCD store the folder of the
  // file that the PE entry's device names, when that file exists; otherwise (and on boot.ini
  // machines) the IVKR folder of the first partition that has one. Empty when none is found.
  std::string FindPEFolder();

 private:
  const TAppConfig& config_;
  TBCDEditClass& bcd_;
  TDiskManager& disks_;
  TPartitionManager& partitions_;
};

// How a partition is named in the boot entries: its drive letter ("D:") when it has one,
// otherwise the system's device path of the partition "\Device\HarddiskN\PartitionM" (M counted
// from 1 in the order of the partitions on the disk). Linux and the disk sandbox have no drive
// letters of the Windows that boots from the disk, so the device path is what names the
// partition there.
std::string PEDeviceName(const TPartitionInfo& partition);

// The partition that a name of PEDeviceName's forms (optionally followed by a path) stands for,
// read from the inventory; none when the name has neither form or names no partition. `rest`
// receives what follows the name ("\IVKR\x.wim").
std::optional<TPartitionInfo> ResolvePEDevice(TPartitionManager& partitions,
                                              const std::string& path, std::string* rest);

}  // namespace vk
