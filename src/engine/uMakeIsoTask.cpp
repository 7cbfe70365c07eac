#include "engine/uMakeIsoTask.h"

#include <initializer_list>
#include <string>

#include "app/uAppConfig.h"
#include "bootmedia/uCustomDiyClass.h"
#include "bootmedia/uOscdimgClass.h"
#include "engine/uTaskParams.h"
#include "engine/uTaskTexts.h"
#include "engine/uTaskThread.h"
#include "platform/FileSystem.h"
#include "tooling/uSevenZipClass.h"

namespace vk {

namespace {

// `base` (ending with the delimiter) with the path parts joined by this system's delimiter.
std::string PathIn(const std::string& base, std::initializer_list<const char*> parts) {
  std::string path = base;
  bool first = true;
  for (const char* part : parts) {
    if (!first) path += platform::PathDelim();
    path += part;
    first = false;
  }
  return path;
}

// The steps of one build, with the work folder as their frame.
class MakeIsoRun {
 public:
  MakeIsoRun(TTaskThread& task, const TMakeIsoParts& parts)
      : task_(task),
        parts_(parts),
        work_(parts.config.TempDir),
        target_(task.ParamsAs<TMakeIsoParams>().TargetPath) {}

  void Run() {
    // 1. A fresh start: no work files of an earlier run and no old target.
    task_.ReportProgress(kTextIsoInit, 0, 1000, 5);
    (void)parts_.config.ClearTempDir();
    // The personalisation set opens in a folder inside the work folder.
    (void)platform::CreateDirs(work_);
    if (platform::FileExists(target_)) (void)platform::RemoveFile(target_);
    // 2. Every component must be intact.
    if (!parts_.config.CheckComponents()) {
      task_.SetLastError(kTextFilesCorrupt);
      return;
    }
    // 3.
    if (parts_.reportUsage) parts_.reportUsage(1);
    // 4.
    task_.ReportProgress(kTextIsoPrepare, 30, 60000, 70);
    task_.ExcludedImages = parts_.customDiy.ExcludedImages();
    if (Cancelled()) return;
    // 5. Without the boot environment's files there is nothing to pack.
    if (!parts_.sevenZip.ExtractUD(task_.ExcludedImages)) {
      Fail(target_, parts_.sevenZip.LastError);
      return Finish();
    }
    if (Cancelled()) return;
    // 6.
    (void)parts_.customDiy.ClearStaleCache();
    CopyCustomFiles();
    // 7.
    if (parts_.sevenZip.ExtractBoot()) {
      if (!AddPeImages()) return;
      KeepDualMenuWithPersonalFiles();
    }
    if (Cancelled()) return;
    // 8. The driver set is optional: a missing or altered archive leaves it out.
    if (parts_.config.VerifyFile(parts_.config.DriverArchive)) {
      (void)parts_.sevenZip.ExtractDriver(PathIn(work_, {"DUAL", "IVKR", "VKRRV"}),
                                          task_.ExcludedImages);
    }
    if (Cancelled()) return;
    // 9. The loader must sit in the ISO's root, or the BIOS boot finds no menu.
    if (Status moved = platform::RenamePath(PathIn(work_, {"IVKR", "GRLDR"}),
                                            PathIn(work_, {"DUAL", "GRLDR"}));
        !moved) {
      Fail(target_, moved.error().text);
      return Finish();
    }
    // 10.
    task_.ReportProgress(kTextIsoPack, 70, 60000, 100);
    if (!parts_.oscdimg.MakeDualIso(PathIn(work_, {"DUAL"}), PathIn(work_, {"grldr_cd.bin"}),
                                    kTextIsoLabel, target_)) {
      Fail(target_, parts_.oscdimg.LastError);
      return;
    }
    if (Cancelled()) return;
    // 11. and 12.
    Finish();
  }

  ~MakeIsoRun() {
    // Every way out leaves no work files behind, and no target unless the build succeeded.
    (void)parts_.config.ClearTempDir();
    if (!succeeded_ && platform::FileExists(target_)) (void)platform::RemoveFile(target_);
  }

 private:
  bool Cancelled() const { return task_.Terminated(); }

  void Fail(const std::string& name, const std::string& reason) {
    task_.SetLastError(IsoCreateFailedText(name, reason));
  }

  // Steps 11 and 12: the work folder goes, the final step is announced.
  void Finish() {
    succeeded_ = task_.LastError().empty();
    (void)parts_.config.ClearTempDir();
    task_.ReportProgress(kTextFinalStep, 100, 0, 0);
  }

  // The user's own picture, menu message and menu replace those of the archive.
  void CopyCustomFiles() {
    const std::string& custom = parts_.config.CustomDir;
    const std::pair<const char*, std::string> files[] = {
        {"Desk.jpg", PathIn(work_, {"IVKR", "IVKR", "Desk.jpg"})},
        {"MESSAGE", PathIn(work_, {"IVKR", "IVKR", "GRUB", "MESSAGE"})},
        {"MENU.LST", PathIn(work_, {"IVKR", "IVKR", "GRUB", "MENU.LST"})},
    };
    for (const auto& [name, to] : files) {
      const std::string from = custom + name;
      if (!platform::FileExists(from)) continue;
      (void)platform::CreateDirs(to.substr(0, to.find_last_of(platform::PathDelim())));
      (void)platform::CopyOneFile(from, to, true);
    }
  }

  // Step 7's PE images. False when the 2003-based PE's ISO failed (the task has ended).
  bool AddPeImages() {
    const std::string& pe = parts_.config.PEDir;
    const std::string dualIvkr = PathIn(work_, {"DUAL", "IVKR"});
    if (platform::FileExists(pe + "03PE.wim")) {
      const std::string nt5 = PathIn(work_, {"BIOS", "NT5"});
      const std::string bootDir = PathIn(work_, {"BIOS", "NT5", "boot"});
      Status copied = platform::CreateDirs(bootDir);
      if (copied) {
        copied = platform::CopyOneFile(pe + "03PE.wim",
                                       bootDir + platform::PathDelim() + "03PE.wim", true);
      }
      if (copied) (void)platform::CreateDirs(dualIvkr);
      if (!copied || !parts_.oscdimg.MakeNt5Iso(nt5, PathIn(work_, {"DUAL", "IVKR", "03PE.iso"}),
                                                "")) {
        Fail("03PE.iso", copied ? parts_.oscdimg.LastError : copied.error().text);
        return false;
      }
    }
    if (platform::FileExists(pe + "10PE64.wim")) {
      (void)platform::CreateDirs(dualIvkr);
      (void)platform::CopyOneFile(pe + "10PE64.wim", dualIvkr + platform::PathDelim() + "VKR64.wim",
                                  true);
    }
    const std::string& exTools = parts_.config.ExToolsWim;
    if (parts_.config.VerifyFile(exTools)) {
      (void)platform::CreateDirs(dualIvkr);
      const std::string name = exTools.substr(exTools.find_last_of("/\\") + 1);
      (void)platform::CopyOneFile(exTools, dualIvkr + platform::PathDelim() + name, true);
    }
    return true;
  }

  // The ISO keeps the dual-boot set's menu while taking the user's other personalised files.
  void KeepDualMenuWithPersonalFiles() {
    const std::string dualIvkr = PathIn(work_, {"DUAL", "IVKR"});
    const std::string menu = PathIn(work_, {"DUAL", "IVKR", "GRUB", "MENU.LST"});
    auto saved = platform::ReadFileBytes(menu);
    if (!saved) return;
    const std::string personal = PathIn(work_, {"IVKR", "IVKR"});
    if (auto entries = platform::ListDir(personal)) {
      for (const platform::DirEntry& e : *entries) {
        (void)platform::CopyTreeTo(personal + platform::PathDelim() + e.name, dualIvkr);
      }
    }
    (void)platform::WriteFileBytes(menu, *saved);
  }

  TTaskThread& task_;
  const TMakeIsoParts& parts_;
  const std::string work_;
  const std::string target_;
  bool succeeded_ = false;
};

}  // namespace

std::string IsoCreateFailedText(const std::string& name, const std::string& reason) {
  std::string text = kTextIsoCreateFailed;
  // The format's three "%s" in order: the name, the line breaks, the reason.
  const std::string values[] = {name, "\r\n\r\n", reason};
  size_t at = 0;
  for (const std::string& value : values) {
    at = text.find("%s", at);
    text.replace(at, 2, value);
    at += value.size();
  }
  return text;
}

void RunMakeIso(TTaskThread& task, const TMakeIsoParts& parts) {
  MakeIsoRun run(task, parts);
  run.Run();
}

}  // namespace vk
