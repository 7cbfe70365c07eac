// TGrubInstClass: the adapter of the boot-record installer grubinst (docs/boot-adapters.md) and
// the editor of the menu that the GRUB loader file carries at its end (LoaderMenu.h).
//
// The tool runs through the tool runner (docs/tool-runner.md): verified against the hash list,
// hidden, output captured without a time-out; a command succeeds when the tool printed nothing,
// and otherwise the output is the failure's text. Used from task threads, one command at a time;
// each command returns its own failure.
#pragma once

#include <functional>
#include <string>

#include "platform/Result.h"
#include "tooling/ToolRunner.h"

namespace vk {

class TAppConfig;

// The program's loader name: "gr" and the maker's initials in lower case. The loader file is
// stored under it in the root of the system partition; the loader uses the upper-case form too.
inline constexpr const char* kGrubLoaderName = "grvkr";

class TGrubInstClass {
 public:
  // The tool is "grubinst.exe" ("grubinst" on Linux) in the configuration's BinDir. `bootDisk`
  // answers the number of the disk that holds the system's boot partition (-1 when there is
  // none); the worker gives the disk manager's answer. The configuration must outlive the adapter.
  TGrubInstClass(const TAppConfig& config, std::function<int()> bootDisk);

  std::string ToolPath;

  // Writes the boot record into disk N: the hot key `hotKey` (e.g. "F7", none when empty) waits
  // `timeOut` seconds before the previous MBR boots, and starts the loader file named by
  // `loaderPath`'s file name. The previous sectors go to `saveFile` only when that file exists
  // (the caller creates it). Fails with "File verify error" or the tool's output.
  Status InstallMbr(int disk, const std::string& loaderPath, const std::string& saveFile,
                    const std::string& hotKey, uint8_t timeOut);
  // Puts back what InstallMbr replaced: from `saveFile` when that file exists, else the previous
  // MBR the boot record keeps. Fails with "File verify error" or the tool's output.
  Status RestoreMbr(int disk, const std::string& saveFile);

  // The command lines the two operations run, as the tool receives them.
  std::string InstallCommandLine(int disk, const std::string& loaderPath,
                                 const std::string& saveFile, const std::string& hotKey,
                                 uint8_t timeOut) const;
  std::string RestoreCommandLine(int disk, const std::string& saveFile) const;

  // The menu edits of the loader file (LoaderMenu.h). Success when the new menu was written
  // whole; fails with the reason, the file unchanged, when the file cannot be opened, has no
  // "timeout 0" or (AddMenuPassword) no entry n.
  Status RemoveMenuEntry(const std::string& loaderFile, int n);
  Status AddMenuPassword(const std::string& loaderFile, const std::string& password, int n);

  // True when the first 2560 bytes of the boot disk hold the installer's boot record: the text
  // "Missing MBR-helper." or, failing that, "No " + the loader name, in any letter case. A disk
  // that cannot be found, opened or read counts as not installed.
  bool IsMbrInstalled();

 private:
  // Runs a command line built by the two builders above: verified, captured, empty output wanted.
  Status Run(const std::string& commandLine);

  std::function<int()> bootDisk_;
  ToolRunner runner_;
};

}  // namespace vk
