// The copy of the boot configuration that the local PE install takes before its first change:
// the BCD store (or boot.ini) of the boot partition, and — for the hotkey — the disk sectors the
// boot-record installer will write. A failed install puts them back, so that the machine never
// ends with a half-made boot configuration; the sector copy stays until the removal, which puts
// the boot sectors back from it byte for byte (docs/local-pe.md).
#pragma once

#include <optional>
#include <string>

#include "disk/uPartitionInfo.h"
#include "platform/Result.h"

namespace vk {

class TBCDEditClass;
class TGrubInstClass;

// The file names, in the folder of the backup task file.
inline constexpr const char* kLpeStoreCopy = "LocalPE-BCD.bak";
inline constexpr const char* kLpeBootIniCopy = "LocalPE-boot.ini.bak";
inline constexpr const char* kLpeSectorCopy = "LocalPE-MBR.sav";

// The path of one of the copies beside the task file; "" when the task file is unknown.
std::string LocalPEBackupPath(const std::string& taskFile, const char* name);

class TLocalPEBackup {
 public:
  // `taskFile`: the backup task file, beside which the copies go; `boot`: the boot partition.
  TLocalPEBackup(std::string taskFile, const TPartitionInfo& boot, bool bcd);

  // Takes the copies of the store (through the tool's export) or of boot.ini. Fails when the
  // task file is unknown or a copy cannot be written; then the install must not begin.
  Status Save(TBCDEditClass& bcd);
  // Prepares the sector copy for the boot-record installer: an empty file at the copy's path,
  // which the installer fills with the sectors before it writes (its save option).
  Result<std::string> PrepareSectorCopy();
  // Puts back what Save copied, and the boot sectors when `sectorsWritten`. Fails with the first
  // reason; it still tries every part.
  Status Restore(TGrubInstClass& grub, int bootDisk, bool sectorsWritten);
  // Deletes the store and boot.ini copies after a successful install (the sector copy stays).
  void Discard();

 private:
  std::string taskFile_;
  TPartitionInfo boot_;
  bool bcd_ = false;
  bool saved_ = false;
  std::optional<std::string> bootIni_;  // boot.ini's bytes; none when there was none
};

}  // namespace vk
