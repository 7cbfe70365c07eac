// The steps of one local PE install, shared by its two paths (the BCD store in
// uLocalPEInstall.cpp, boot.ini in uLocalPEBootIni.cpp). Internal to the local boot library.
#pragma once

#include <optional>
#include <string>

#include "disk/uPartitionInfo.h"
#include "localboot/uLocalPEBackup.h"
#include "localboot/uLocalPEInstall.h"

namespace vk {

class TLocalPEInstallRun {
 public:
  TLocalPEInstallRun(const TLocalPEParts& parts, const TLocalPERequest& request);
  Status Run();

 private:
  // The paths; each leaves ClearTempDir done at its end.
  void BcdPath();
  void BootIniPath();
  // BCD path, step 2: the ISO route; step 3: the RAM-disk route; step 4: the full settings.
  void IsoRoute();
  void RamdiskRoute();
  // The menu's settings: the default when asked, the time-out, the old-style menu on Windows 8
  // and later and, with `integrityChecksOff`, the boot manager's integrity checks. Fails with the
  // first edit's text that failed.
  Status MenuSettings(bool integrityChecksOff);
  bool UefiBootFileCheck();
  // Common pieces.
  bool ImageAndBootArchive();                    // the image exists and Boot.7z unpacked
  bool BuildIso();                               // ISO steps 2.2 to 2.4; false after a failure
  std::optional<std::string> PrepareLoader(int mode, bool nt5);  // the temp copy, or none
  bool InstallHotkey();                          // the MBR hotkey; false after a failure
  void ExternalPrograms(bool bootIni);           // step 7
  void FinalAttributes(bool bootIni);            // step 8
  void Fail(const std::string& text) {
    if (error_.empty()) error_ = text;
  }
  void Progress(const char* text, int64_t from, uint32_t ms, int64_t to);

  // Files of the PE partition and of the boot partition.
  Status PutOnPE(const std::string& sourceFile, const std::string& inside);
  Status PutOnBoot(const std::string& sourceFile, const std::string& inside);

  std::string Work(const std::string& relative) const;  // TempDir + relative ('\' → delimiter)
  std::string TreeRoot() const;                          // the work tree, "BIOS\NT5" or "BIOS\NT6"
  std::string PEFolderInside() const { return kPEFolderInside; }

  static constexpr const char* kPEFolderInside = "IVKR";

  const TLocalPEParts& parts_;
  const TLocalPERequest& request_;
  const TPEGeneration& generation_;
  TPartitionInfo boot_;
  TPartitionInfo target_;
  std::string device_;          // X: as the entries name it
  std::string loaderName_;      // "grvkr"
  std::optional<TLocalPEBackup> backup_;
  bool sectorsWritten_ = false;
  std::string error_;
};

}  // namespace vk
