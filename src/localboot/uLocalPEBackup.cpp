/*
 * Copies the boot configuration beside the task file before an install changes it, and writes it
 * back when a later step fails. The flag given to the constructor picks the same branch in Save
 * and Restore: the exported BCD store, or boot.ini, whose bytes also stay in memory. Restore puts
 * either one back only after a Save that ran to its end. The sector copy is independent of that:
 * it depends on what the caller says was written.
 */
#include "localboot/uLocalPEBackup.h"

#include "app/uFileFunctions.h"
#include "bootmedia/uGrubInstClass.h"
#include "localboot/uBCDEditClass.h"
#include "localboot/uLocalPEVolume.h"
#include "platform/FileSystem.h"

namespace vk {

namespace {

constexpr const char* kStaleCopy = "a stale copy is replaced by the next install's";

// The path is relative to the root of the boot partition, as the volume's methods take it.
std::string StorePathOn(const TPartitionInfo& boot) {
  return boot.LayoutStyle == psGpt ? "EFI\\Microsoft\\Boot\\BCD" : "Boot\\BCD";
}

}  // namespace

std::string LocalPEBackupPath(const std::string& taskFile, const char* name) {
  if (taskFile.empty()) return {};
  return IncludeTrailingDelimiter(ExtractFileDir(taskFile)) + name;
}

TLocalPEBackup::TLocalPEBackup(std::string taskFile, const TPartitionInfo& boot, bool bcd)
    : taskFile_(std::move(taskFile)), boot_(boot), bcd_(bcd) {}

Status TLocalPEBackup::Save(TBCDEditClass& bcd) {
  if (taskFile_.empty())
    return MakeError(kErrFileNotFound,
                     "the backup task file is not known, so the boot configuration cannot be "
                     "saved before it changes");
  if (Status made = platform::CreateDirs(ExtractFileDir(taskFile_)); !made) return made;
  if (bcd_) {
    const std::string copy = LocalPEBackupPath(taskFile_, kLpeStoreCopy);
    if (platform::FileExists(copy))
      IgnoreFailure(platform::RemoveFile(copy),
                    "the export replaces the old copy or fails with the reason");
    if (Status exported = bcd.ExportStore(copy); !exported)
      return MakeError(exported.error().code,
                       "the BCD store cannot be saved before it changes: " + exported.error().text);
  } else {
    auto files = OpenLocalPEVolume(boot_);
    if (!files) return files.error();
    if ((*files)->Exists("boot.ini")) {
      auto bytes = (*files)->GetBytes("boot.ini");
      if (!bytes) return bytes.error();
      // Restore writes boot.ini from these bytes, not from the file copy.
      bootIni_ = *bytes;
      if (Status kept =
              platform::WriteFileBytes(LocalPEBackupPath(taskFile_, kLpeBootIniCopy), *bytes);
          !kept)
        return kept;
    }
  }
  // Reached only when every copy succeeded; after a failed Save, Restore leaves the store and
  // boot.ini alone.
  saved_ = true;
  return Status();
}

Result<std::string> TLocalPEBackup::PrepareSectorCopy() {
  const std::string copy = LocalPEBackupPath(taskFile_, kLpeSectorCopy);
  if (copy.empty())
    return MakeError(kErrFileNotFound, "the backup task file is not known");
  // A copy from an earlier install is still the state before any install: the installer keeps
  // the first install's previous record, and the removal restores from this copy.
  if (platform::FileExists(copy) && FileSizeOf(copy) > 0) return copy;
  // A file of zero length does not count as a copy above, so a call after an unfinished install
  // starts afresh here.
  if (Status made = platform::WriteFileBytes(copy, {}); !made) return made.error();
  return copy;
}

Status TLocalPEBackup::Restore(TGrubInstClass& grub, int bootDisk, bool sectorsWritten) {
  Status result;
  // Keeps the first failure and drops later ones, so the remaining parts are still tried.
  auto keep = [&](Status s) {
    if (result && !s) result = s;
  };
  if (saved_ && bcd_) {
    auto bytes = platform::ReadFileBytes(LocalPEBackupPath(taskFile_, kLpeStoreCopy));
    if (!bytes) {
      keep(bytes.error());
    } else if (auto files = OpenLocalPEVolume(boot_); !files) {
      keep(files.error());
    } else {
      keep((*files)->PutBytes(StorePathOn(boot_), *bytes));
      keep((*files)->Release());
    }
  } else if (saved_) {
    if (auto files = OpenLocalPEVolume(boot_); !files) {
      keep(files.error());
    } else {
      if (bootIni_) {
        IgnoreFailure((*files)->SetAttributes("boot.ini", 0), kReadOnlyFailsNextStep);
        // With no remembered bytes, Save found no boot.ini, so one present now came later and is
        // removed below.
        keep((*files)->PutBytes("boot.ini", *bootIni_));
      } else if ((*files)->Exists("boot.ini")) {
        keep((*files)->RemovePath("boot.ini"));
      }
      keep((*files)->Release());
    }
  }
  if (sectorsWritten && bootDisk >= 0) {
    const std::string copy = LocalPEBackupPath(taskFile_, kLpeSectorCopy);
    if (Status back = grub.RestoreMbr(bootDisk, copy); !back) {
      keep(back);
    } else {
      // Only after the sectors are back; when RestoreMbr fails, the copy stays on disk.
      IgnoreFailure(platform::RemoveFile(copy), kStaleCopy);
    }
  }
  Discard();
  return result;
}

void TLocalPEBackup::Discard() {
  // The sector copy is left out because a later removal reads it.
  for (const char* name : {kLpeStoreCopy, kLpeBootIniCopy}) {
    const std::string copy = LocalPEBackupPath(taskFile_, name);
    if (!copy.empty() && platform::FileExists(copy))
      IgnoreFailure(platform::RemoveFile(copy), kStaleCopy);
  }
}

}  // namespace vk
