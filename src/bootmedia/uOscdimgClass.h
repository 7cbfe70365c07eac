// TOscdimgClass: the adapter of the ISO image builder oscdimg (docs/boot-adapters.md) and its
// three boot files. The builder and the files live in the folder "Oscdimg" of BinDir: the
// builder by architecture ("oscdimg_amd64.exe" on 64-bit Windows, else "oscdimg_x86.exe";
// "oscdimg" on Linux), the BIOS boot sector "etfsboot.com", the GRUB loader "grldr" and the
// UEFI boot image "efisys.bin".
//
// The builder runs through the tool runner (docs/tool-runner.md), output captured without a
// time-out; a build succeeds when a trimmed line of the output reads "Done.", and otherwise the
// last output line is the failure's text. Used from task threads, one build at a time; each build
// returns its own failure.
#pragma once

#include <string>

#include "platform/Result.h"
#include "tooling/ToolRunner.h"

namespace vk {

class TAppConfig;

class TOscdimgClass {
 public:
  // The configuration must outlive the adapter.
  explicit TOscdimgClass(const TAppConfig& config);

  std::string BuilderPath;
  std::string EtfsbootPath;
  std::string GrldrPath;
  std::string EfisysPath;

  // The 2003-based PE: BIOS boot from the "grldr" file. Fails with "File verify error" when the
  // builder, "etfsboot.com" or "efisys.bin" does not verify, with the system's text when the
  // target's folder cannot be made, else with the builder's last output line.
  Status MakeNt5Iso(const std::string& sourceDir, const std::string& targetFile,
                    const std::string& label);
  // The Windows 8 and 10 PEs: BIOS boot from "etfsboot.com", with the UDF bridge. Fails as
  // MakeNt5Iso.
  Status MakeNt6Iso(const std::string& sourceDir, const std::string& targetFile,
                    const std::string& label);
  // The dual-boot ISO: BIOS boot from `biosBootFile`, UEFI boot from "efisys.bin". Fails as
  // MakeNt5Iso.
  Status MakeDualIso(const std::string& sourceDir, const std::string& biosBootFile,
                     const std::string& label, const std::string& targetFile);

  // The command lines the three operations run, exactly as the builder receives them.
  std::string Nt5CommandLine(const std::string& sourceDir, const std::string& targetFile,
                             const std::string& label) const;
  std::string Nt6CommandLine(const std::string& sourceDir, const std::string& targetFile,
                             const std::string& label) const;
  std::string DualCommandLine(const std::string& sourceDir, const std::string& biosBootFile,
                              const std::string& label, const std::string& targetFile) const;

  // The judgement of the builder's output: ok when one of its trimmed lines is "Done.", else the
  // last output line as the error; a builder that printed nothing fails with "the ISO builder
  // printed nothing: exit code N".
  static Status JudgeOutput(const std::string& output, uint32_t exitCode);

 private:
  Status Build(const std::string& commandLine, const std::string& targetFile);

  ToolRunner runner_;
};

// The builder's file name on this system and architecture.
std::string OscdimgProgramName();

}  // namespace vk
