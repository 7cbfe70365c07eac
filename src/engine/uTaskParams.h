// The parameters of each task kind: one plain record per kind (or per family of kinds that take
// the same parameters), with the names that the steps of each kind use. A task holds exactly the
// record of its kind in TTaskParams; the starter fills it before the task starts, and afterwards
// only the task's own thread touches it.
//
// What every kind has (the disk, the sub-kind byte, the result list, the excluded images) stays
// a field of the task itself; the records here hold only what differs from kind to kind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "disk/uDiskIdentity.h"
#include "disk/uDiskInfo.h"
#include "disk/uPartitionInfo.h"

namespace vk {

// Kinds that take nothing but what every task has: 1, 2 (the disk), 9, 11 (the sub-kind), 13,
// 15, 25.
struct TNoParams {};

// Kind 0: one scan of the disks.
struct TScanDisksParams {
  bool SkipLocalRefresh = false;  // leave the local PE state as it is (device events)
  bool WaitFirst = false;         // wait a second before scanning (device arrival, repeats)
};

// How a stick build (kinds 3 and 4) ended, decided by the task before it signals its end.
struct TStickBuildEnd {
  bool Failed = false;    // ended unfinished while the stick was still there
  bool TimedOut = false;  // the failure came from a tool stopped after its time-out
};

// Kind 3: a new boot stick, and every automatic retry of it.
struct TMakeStickParams : TStickBuildEnd {
  uint8_t Mode = 0;          // TStickMode: 0 "USB-HDD", 1 "USB-ZIP"
  uint8_t Scheme = 0;        // 0 partition first by the UD tool, 1 by the disk tool
  uint8_t FileSystem = 0;    // 0 "FAT32", 1 "ExFat", 2 "NTFS"
  bool Efi = false;          // build the EFI partition
  uint8_t RetryCount = 0;    // 0 when the user started the build
  bool UdRetryFlag = false;  // passed on between retries
  bool LockRetryFlag = false;
  std::string OperationId;   // 32 lower-case hexadecimal digits, kept by every retry
  bool Verify = false;       // read every written file back after the build and compare
  // The disk as the user chose it; the build stops before its first write when the disk under
  // that number differs. Empty: the build reads it at its start (a caller that chose no disk).
  std::optional<TDiskIdentity> Identity;
};

// A user's choice of a new stick build, which TWorkThread::StartMakeStick turns into a task.
struct TStickChoice {
  TDiskRef disk;
  uint8_t mode = 0;        // TStickMode
  uint8_t scheme = 0;      // 0 partition first by the UD tool, 1 by the disk tool
  uint8_t fileSystem = 0;  // 0 "FAT32", 1 "ExFat", 2 "NTFS"
  bool efi = false;
  bool verify = false;
  // The disk as the user saw it when confirming; empty: the build reads it at its start.
  std::optional<TDiskIdentity> identity;
};

// Kind 4: the upgrade of a stick made earlier. It ends like a new build but is never retried.
struct TUpgradeStickParams : TStickBuildEnd {
  bool Efi = false;
  std::string OperationId;
  bool Verify = false;
  std::optional<TDiskIdentity> Identity;
};

// Kind 10: the confirmation of an upgrade; the questions name the device by its caption.
struct TConfirmUpgradeParams {
  std::string DeviceCaption;
  // Passed on to the upgrade it starts: the read-back check after the upgrade, and the disk as
  // the user chose it (empty: the upgrade reads it at its start).
  bool Verify = false;
  std::optional<TDiskIdentity> Identity;
};

// A user's choice of an upgrade, which TWorkThread::StartConfirmUpgrade turns into a task.
struct TUpgradeChoice {
  TDiskRef disk;
  std::string caption;  // the device as the questions name it
  bool verify = false;
  std::optional<TDiskIdentity> identity;  // as for TStickChoice
};

// Kind 7: a test boot of the stick in the emulator.
struct TSimulatedBootParams {
  uint8_t Firmware = 0;  // menu index: 0 BIOS, 1 UEFI 64-bit, 2 UEFI 32-bit
};

// Kind 5: the local PE boot entry.
struct TInstallLocalPEParams {
  std::optional<TPartitionInfo> Partition;  // the target (drive letter, disk number, index)
  uint8_t BootMode = 0;       // 0 the system's boot menu, 1 a hotkey at power-on
  std::string MenuName;       // the text of the boot-menu entry
  std::string Password;       // may be empty
  std::string Hotkey;         // "F7" to "F12"
  uint32_t WaitTime = 0;      // seconds, 0..30
  uint8_t Caller = 0;         // 0 local mode page, 2 reinstall wizard, 4 system backup page
  bool MakeDefault = false;
};

// Kind 6: removal of the local PE entry, or cancelling a pending PE task.
struct TRemoveLocalPEParams {
  uint8_t Caller = 0;        // the mode: 0 local page uninstall, 4 cancel a pending PE task
  bool RemoveFiles = false;  // also remove the PE files and the boot entry
};

// Kinds 8 and 24: the update check and the component update.
struct TUpdateParams {
  bool Silent = false;  // started by the program itself, not by the user
};

// Kinds 14, 16 and 17: backup and restore of the user's data.
struct TFileBackupParams {
  uint8_t Mask = 0;  // one bit per item, tags 0 to 6
  uint8_t Mode = 0;  // 2 reinstall wizard, 3 user data page; the task's sub-kind
};

// Kind 18: a backup of the system partition.
struct TBackupSystemParams {
  std::string BackupFile;         // the WIM or GHO file of the restore point
  std::string BackupRemark;       // image name and description
  uint8_t BackupType = 0;         // 0 incremental WIM image, 1 Ghost file
  uint8_t BackupCompression = 0;  // 0 fast, 1 high, 2 highest
};

// Kind 19: a restore of the system from one restore point.
struct TRestoreSystemParams {
  std::string FileName;  // the WIM or GHO file
  uint8_t Type = 0;      // 0 WIM image, 1 Ghost file
  int32_t Index = 0;     // image index inside the WIM (1-based); 0 for Ghost
};

// A restore point of the system backup catalogue, as the task that changes it needs it: the
// fields by which the catalogue finds the entry again. The task keeps its own copy, because the
// catalogue may rebuild its entries while the task runs.
struct TTaskRestorePoint {
  std::string Name;      // the remark
  std::string FileName;  // the WIM or GHO file
  uint8_t Type = 0;      // 0 WIM image, 1 Ghost file
  int32_t Index = 0;     // image index inside the WIM (1-based); 0 for Ghost
  double Time = 0;       // when the point was made
};

// Kind 20: deleting a restore point.
struct TDeleteSystemBackupParams {
  TTaskRestorePoint Point;
};

// Kind 21: a new remark for a restore point.
struct TEditBackupNoteParams {
  TTaskRestorePoint Point;
  std::string Remark;
};

// Kind 22: the search for image files on the local drives.
struct TSearchImagesParams {
  std::vector<std::string> Extensions;  // extensions only, without the dot ("wim", "iso")
  uint32_t Depth = 0;                   // folder levels searched below each drive root
};

// Kind 23: the search for the system image inside one ISO file.
struct TListIsoImagesParams {
  std::string IsoPath;
};

// Kind 26: one dual-boot ISO file of the whole boot environment.
struct TMakeIsoParams {
  std::string TargetPath;
};

using TTaskParams =
    std::variant<TNoParams, TScanDisksParams, TMakeStickParams, TUpgradeStickParams,
                 TConfirmUpgradeParams, TSimulatedBootParams, TInstallLocalPEParams,
                 TRemoveLocalPEParams, TUpdateParams, TFileBackupParams, TBackupSystemParams,
                 TRestoreSystemParams, TDeleteSystemBackupParams, TEditBackupNoteParams,
                 TSearchImagesParams, TListIsoImagesParams, TMakeIsoParams>;

// The empty parameter record of `kind`; TNoParams for the kinds that take none and for numbers
// that are no task.
TTaskParams ParamsForKind(uint8_t kind);

// True when `params` holds the record that `kind` takes.
bool ParamsFitKind(uint8_t kind, const TTaskParams& params);

// The sub-kind byte that the parameters name, for the kinds whose starter is told it under
// another name (kinds 5 and 6: the caller; kinds 14, 16 and 17: the mode); none for the others.
std::optional<uint8_t> SubKindOfParams(const TTaskParams& params);

// The extension list of an image search: the extension of each given name ("*.WIM", ".iso" or
// "boot.wim" all give their text after the last dot), without names that have none.
std::vector<std::string> ExtensionsOf(const std::vector<std::string>& names);

}  // namespace vk
