/*
 * Keeps the local PE's record as keys in two sections of one INI file and translates between the
 * partition names used in boot entries and the disk inventory. The section `Task` is erased and
 * rewritten as a whole for each new task, while the keys of `Velkaro` are changed singly and
 * outlive it. Questions about a pending task combine that file with the boot store's state, which
 * is read once and cached until ForgetState. FindPEFolder joins both halves: it resolves the
 * device of the PE entry to a partition and falls back to searching the disks.
 */
#include "localboot/uLocalPEManagerClass.h"

#include <cctype>

#include "app/uAppConfig.h"
#include "app/uEnvFunctions.h"
#include "app/uFileFunctions.h"
#include "app/uIniAccess.h"
#include "disk/uDiskManager.h"
#include "disk/uPartitionManager.h"
#include "localboot/uBCDEditClass.h"
#include "localboot/uLocalPEVolume.h"
#include "platform/FileSystem.h"
#include "platform/Strings.h"

namespace vk {

namespace {

constexpr const char* kSectionVelkaro = "Velkaro";
constexpr const char* kSectionTask = "Task";
constexpr const char* kDevicePrefix = "\\Device\\Harddisk";

// The cast matters because isalpha is undefined for negative values, which a plain char can hold
// for non-ASCII bytes.
bool IsLetterName(const std::string& s) {
  return s.size() == 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

// The drive part of a Windows path ("C:"), "" when it has none.
std::string DriveOf(const std::string& path) {
  return path.size() >= 2 && IsLetterName(path.substr(0, 2)) ? ToUpperAscii(path.substr(0, 2))
                                                             : std::string();
}

// The path inside a partition ("\IVKR\x.wim") as a relative path for the volume access.
std::string InsidePath(const std::string& rest) {
  std::string inside = ReplaceAll(rest, "/", "\\");
  while (!inside.empty() && inside.front() == '\\') inside.erase(0, 1);
  return inside;
}

}  // namespace

std::string PEDeviceName(const TPartitionInfo& partition) {
  if (IsLetterName(partition.DriveLetter)) return ToUpperAscii(partition.DriveLetter);
  // Index counts from 0 and the name from 1, so disk 0 with Index 1 gives
  // "\Device\Harddisk0\Partition2". ResolvePEDevice subtracts the 1 again.
  return std::string(kDevicePrefix) + std::to_string(partition.DiskNumber) + "\\Partition" +
         std::to_string(partition.Index + 1);
}

std::optional<TPartitionInfo> ResolvePEDevice(TPartitionManager& partitions,
                                              const std::string& path, std::string* rest) {
  // A path that starts with a drive letter is decided here alone; an unknown letter gives none.
  // `rest` is written only on success, so callers must not read it after a failure.
  if (const std::string drive = DriveOf(path); !drive.empty()) {
    const TPartitionInfo* p = partitions.FindByLetter(drive);
    if (!p) return std::nullopt;
    if (rest) *rest = path.substr(2);
    return *p;
  }
  if (!StartsWithNoCase(path, kDevicePrefix)) return std::nullopt;
  // \Device\HarddiskN\PartitionM[\rest]
  const std::vector<std::string> parts = Split(path.substr(1), '\\');
  // This test and the prefix test above guarantee that the two names are at least 8 and 9
  // characters long, which the substr calls below need to cut off "Harddisk" and "Partition".
  if (parts.size() < 3 || !StartsWithNoCase(parts[2], "Partition")) return std::nullopt;
  const auto disk = ParseInt(parts[1].substr(8));
  const auto number = ParseInt(parts[2].substr(9));
  // Partition 0 is refused because it would become index -1 in the lookup below.
  if (!disk || !number || *disk < 0 || *number < 1) return std::nullopt;
  // The inventory is filled on demand: a disk with no known partitions is read first, and only a
  // failed read ends the search here.
  if (partitions.Count(static_cast<int>(*disk)) == 0 &&
      !partitions.ReadDisk(static_cast<int>(*disk)))
    return std::nullopt;
  const TPartitionInfo* p =
      partitions.Item(static_cast<int>(*disk), static_cast<int>(*number - 1));
  if (!p) return std::nullopt;
  if (rest) {
    // Adds up the three parts and the backslash before each. For
    // "\Device\Harddisk0\Partition2\IVKR\x.wim" that is 1+6+1+9+1+10 = 28, so `rest` becomes
    // "\IVKR\x.wim".
    const size_t at = 1 + parts[0].size() + 1 + parts[1].size() + 1 + parts[2].size();
    *rest = path.substr(at);
  }
  return *p;
}

TLocalPEManagerClass::TLocalPEManagerClass(const TAppConfig& config, TBCDEditClass& bcd,
                                           TDiskManager& disks, TPartitionManager& partitions)
    : config_(config), bcd_(bcd), disks_(disks), partitions_(partitions) {
  TaskFile = bcd_.PETaskFile();
}

TLocalPEManagerClass::~TLocalPEManagerClass() {
  if (!TempFolder.empty())
    IgnoreFailure(platform::DeleteTreeAt(TempFolder),
                  "a folder left behind holds only the manager's work files");
}

bool TLocalPEManagerClass::WriteBackupTask(uint8_t type, const std::string& imageFile,
                                           bool autoRun, uint8_t compression,
                                           const std::string& description) {
  const TPartitionInfo* windows = partitions_.FindByLetter(DriveOf(WindowsDir()));
  const TPartitionInfo* image = partitions_.FindByLetter(DriveOf(imageFile));
  // Checked before the section is erased, so a refused call leaves an earlier task as it was.
  if (TaskFile.empty() || !windows || !image) return false;
  // False also when there was no task; a file that cannot be saved fails the writes below.
  (void)IniEraseSection(TaskFile, kSectionTask);
  bool ok = true;
  auto put = [&](const char* key, const IniValue& value) {
    // The write stands before `&& ok` so that the remaining keys are still attempted after a
    // failure, while one failure keeps the result false. A false answer can therefore leave a
    // partly written section.
    ok = WriteIniValue(TaskFile, kSectionTask, key, value).ok() && ok;
  };
  put("Task", IniValue::Integer(0));
  put("Type", IniValue::Integer(type));
  put("Auto", IniValue::Boolean(autoRun));
  put("File", IniValue::String(imageFile));
  put("Description", IniValue::String(description));
  put("Compression", IniValue::Integer(compression));
  // The volume serial identifies a partition even where another running Windows, such as the PE,
  // gives it a different letter. A backup goes from the Windows volume to the image's volume.
  put("Src", IniValue::String(std::to_string(windows->VolumeSerial)));
  put("Dest", IniValue::String(std::to_string(image->VolumeSerial)));
  return ok;
}

bool TLocalPEManagerClass::WriteRestoreTask(uint8_t type, const std::string& imageFile,
                                            bool downloaded, bool autoRun, int32_t index) {
  const TPartitionInfo* windows = partitions_.FindByLetter(DriveOf(WindowsDir()));
  const TPartitionInfo* image = partitions_.FindByLetter(DriveOf(imageFile));
  if (TaskFile.empty() || !windows || !image) return false;
  // False also when there was no task; a file that cannot be saved fails the writes below.
  (void)IniEraseSection(TaskFile, kSectionTask);
  bool ok = true;
  auto put = [&](const char* key, const IniValue& value) {
    ok = WriteIniValue(TaskFile, kSectionTask, key, value).ok() && ok;
  };
  put("Task", IniValue::Integer(1));
  put("Type", IniValue::Integer(type));
  put("Auto", IniValue::Boolean(autoRun));
  put("File", IniValue::String(imageFile));
  put("Index", IniValue::Integer(index));
  // The reverse of a backup: the image's volume is the source and the Windows volume the
  // destination.
  put("Src", IniValue::String(std::to_string(image->VolumeSerial)));
  put("Dest", IniValue::String(std::to_string(windows->VolumeSerial)));
  put("Down", IniValue::Boolean(downloaded));
  return ok;
}

bool TLocalPEManagerClass::ClearTask() {
  if (TaskFile.empty()) return true;
  // False also when there was no task; whether one is left is asked below.
  (void)IniEraseSection(TaskFile, kSectionTask);
  return !IniSectionExists(TaskFile, kSectionTask);
}

// A missing task reads as 0, the same as a backup, so HasPendingTask has to be asked first to tell
// them apart.
int TLocalPEManagerClass::TaskKind() const {
  return static_cast<int>(
      ReadIniValue(TaskFile, kSectionTask, "Task", IniValue::Integer(0)).integer);
}

bool TLocalPEManagerClass::IsPendingTaskFile(const std::string& file) {
  // With any other state the recorded file is not even read, so a task left in the file does not
  // count as pending.
  if (CachedState() != lpsDefault) return false;
  return EqualsNoCase(
      ReadIniValue(TaskFile, kSectionTask, "File", IniValue::String("")).text, file);
}

bool TLocalPEManagerClass::HasPendingTask() {
  if (TaskFile.empty()) return false;
  if (IsWinPE()) return IniSectionExists(TaskFile, kSectionTask);
  return CachedState() == lpsDefault && IniSectionExists(TaskFile, kSectionTask);
}

std::string TLocalPEManagerClass::PreviousDefault() const {
  if (TaskFile.empty()) return {};
  return ReadIniValue(TaskFile, kSectionVelkaro, "Default", IniValue::String("")).text;
}

Status TLocalPEManagerClass::SetPreviousDefault(const std::string& text) {
  if (TaskFile.empty())
    return MakeError(kErrFileNotFound, "the backup task file is not known (no data folder)");
  // The existence test separates a missing key from a recorded empty text, since PreviousDefault
  // returns "" for both. Without it an empty default would never be written.
  if (IniValueExists(TaskFile, kSectionVelkaro, "Default") && PreviousDefault() == text)
    return Status();
  return WriteIniValue(TaskFile, kSectionVelkaro, "Default", IniValue::String(text));
}

bool TLocalPEManagerClass::Installed() const {
  if (TaskFile.empty()) return false;
  return ReadIniValue(TaskFile, kSectionVelkaro, "Install", IniValue::Boolean(false)).flag;
}

Status TLocalPEManagerClass::SetInstalled(bool installed) {
  if (TaskFile.empty())
    return MakeError(kErrFileNotFound, "the backup task file is not known (no data folder)");
  // A missing key reads as false, so the existence test is what lets a first SetInstalled(false)
  // reach the file.
  if (IniValueExists(TaskFile, kSectionVelkaro, "Install") && Installed() == installed)
    return Status();
  return WriteIniValue(TaskFile, kSectionVelkaro, "Install", IniValue::Boolean(installed));
}

int TLocalPEManagerClass::BranchNumber() const {
  return static_cast<int>(
      ReadIniValue(TaskFile, kSectionVelkaro, "Branch", IniValue::Integer(0)).integer);
}

uint8_t TLocalPEManagerClass::CachedState() {
  // Changes to the boot store stay unnoticed here until ForgetState is called, as RemoveLocalPE
  // does at its end.
  if (!StateKnown) {
    State = bcd_.LocalPEState({});
    StateKnown = true;
  }
  return State;
}

// Has to run before the PE entry is deleted, because the entry's device is the first source;
// RemoveLocalPE keeps that order.
std::string TLocalPEManagerClass::FindPEFolder() {
  if (bcd_.IsBcd()) {
    // The verbose device of a RAM-disk entry is "[X:]\IVKR\image,{options}", which the adapter
    // reads as "X:\IVKR\image"; a boot-sector entry's device ("boot") names no file.
    const std::string file = bcd_.GetDevice({}, kPEEntryId, true).value_or("");
    std::string rest;
    if (auto p = ResolvePEDevice(partitions_, file, &rest)) {
      const std::string inside = InsidePath(rest);
      // Cutting the file name off the end keeps the device part as the entry spells it. For
      // "D:\IVKR\x.wim" `inside` has 10 characters and `cut` is 4, so 13 - (10 - 4) = 7 characters
      // remain, "D:\IVKR", and the backslash is added.
      const size_t cut = inside.find_last_of('\\');
      // A file directly in the partition's root has no folder to name, so the search below decides
      // instead.
      if (cut != std::string::npos) {
        if (auto files = OpenLocalPEVolume(*p); files && (*files)->Exists(inside) &&
                                                (*files)->Exists(inside.substr(0, cut)))
          return file.substr(0, file.size() - (inside.size() - cut)) + "\\";
      }
    }
  }
  // The first partition, in the order of the disks and their partitions, with an IVKR folder.
  for (const TDiskRef& d : disks_.Disks()) {
    if (partitions_.Count(d->Number) == 0)
      IgnoreFailure(partitions_.ReadDisk(d->Number),
                    "a disk whose layout cannot be read has no partition to search");
    for (int i = 0; i < partitions_.Count(d->Number); ++i) {
      const TPartitionInfo* p = partitions_.Item(d->Number, i);
      if (!p) continue;
      // A volume that cannot be opened is passed over like one without the folder, so it does not
      // end the search.
      auto files = OpenLocalPEVolume(*p);
      if (files && (*files)->Exists(kPEFolderName))
        return PEDeviceName(*p) + "\\" + kPEFolderName + "\\";
    }
  }
  // DeletePEFolder takes the empty name as nothing to delete and reports success.
  return {};
}

}  // namespace vk
