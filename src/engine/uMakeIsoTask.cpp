#include "engine/uMakeIsoTask.h"

#include <initializer_list>
#include <string>

#include "app/uAppConfig.h"
#include "bootmedia/uCustomDiyClass.h"
#include "bootmedia/uOscdimgClass.h"
#include "engine/uStickFiles.h"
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
    ClearWork();
    // The personalisation set opens in a folder inside the work folder; a folder that cannot be
    // made fails the first unpacking into it with the reason.
    IgnoreFailure(platform::CreateDirs(work_), "the unpacking into it fails with the reason");
    if (platform::FileExists(target_))
      IgnoreFailure(platform::RemoveFile(target_), "the builder fails to write it with the reason");
    // 2. Every component must be intact.
    if (!parts_.config.CheckComponents()) {
      task_.SetLastError(kTextFilesCorrupt);
      return;
    }
    // 3.
    if (parts_.reportUsage) parts_.reportUsage(1);
    // 4.
    task_.ReportProgress(kTextIsoPrepare, 30, 60000, 70);
    Result<std::vector<std::string>> excluded = parts_.customDiy.ExcludedImages();
    IgnoreFailure(excluded, "without the user's choices no picture is left out");
    task_.ExcludedImages = excluded.value_or({});
    if (Cancelled()) return;
    // 5. Without the boot environment's files there is nothing to pack.
    if (Status unpacked = parts_.sevenZip.ExtractUD(task_.ExcludedImages); !unpacked) {
      Fail(target_, unpacked.error().text);
      return Finish();
    }
    if (Cancelled()) return;
    // 6.
    IgnoreFailure(parts_.customDiy.ClearStaleCache(),
                  "a stale cache is only slower: the next personalisation rebuilds it");
    if (!CopyCustomFiles()) return Finish();
    // 7.
    if (parts_.sevenZip.ExtractBoot()) {
      if (!AddPeImages()) return;
      if (!KeepDualMenuWithPersonalFiles()) return Finish();
    }
    if (Cancelled()) return;
    // 8. The driver set is optional: a missing or altered archive leaves it out.
    if (parts_.config.VerifyFile(parts_.config.DriverArchive)) {
      IgnoreFailure(parts_.sevenZip.ExtractDriver(PathIn(work_, {"DUAL", "IVKR", "VKRRV"}),
                                                  task_.ExcludedImages),
                    "the driver set is optional, and the PE looks for it and goes without");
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
    if (Status built = parts_.oscdimg.MakeDualIso(
            PathIn(work_, {"DUAL"}), PathIn(work_, {"grldr_cd.bin"}), kTextIsoLabel, target_);
        !built) {
      Fail(target_, built.error().text);
      return;
    }
    if (Cancelled()) return;
    // 11. and 12.
    Finish();
  }

  ~MakeIsoRun() {
    // Every way out leaves no work files behind, and no target unless the build succeeded.
    ClearWork();
    if (!succeeded_ && platform::FileExists(target_))
      IgnoreFailure(platform::RemoveFile(target_),
                    "the task has failed and says so; a partial image is all that remains");
  }

 private:
  bool Cancelled() const { return task_.Terminated(); }

  void ClearWork() {
    IgnoreFailure(parts_.config.ClearTempDir(),
                  "the next task's clearing of the work folder tries again");
  }

  void Fail(const std::string& name, const std::string& reason) {
    task_.SetLastError(IsoCreateFailedText(name, reason));
  }

  // Steps 11 and 12: the work folder goes, the final step is announced.
  void Finish() {
    succeeded_ = task_.LastError().empty();
    ClearWork();
    task_.ReportProgress(kTextFinalStep, 100, 0, 0);
  }

  // The user's own picture, menu message and menu replace those of the archive. False, with the
  // task's text, when one of them cannot be put in place: the image would not be what the user
  // personalised.
  bool CopyCustomFiles() {
    if (Status copied = vk::CopyCustomFiles(parts_.config.CustomDir, work_); !copied) {
      Fail(target_, copied.error().text);
      return false;
    }
    return true;
  }

  // Step 7's PE images and the external tools. False when one of them cannot be put in place
  // (the task has ended with its text).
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
      if (copied) copied = platform::CreateDirs(dualIvkr);
      if (copied)
        copied = parts_.oscdimg.MakeNt5Iso(nt5, PathIn(work_, {"DUAL", "IVKR", "03PE.iso"}), "");
      if (!copied) {
        Fail("03PE.iso", copied.error().text);
        return false;
      }
    }
    // The same copy for the 64-bit PE and the external tools.
    auto put = [&](const std::string& from, const std::string& name) {
      Status copied = platform::CreateDirs(dualIvkr);
      if (copied) copied = platform::CopyOneFile(from, dualIvkr + platform::PathDelim() + name, true);
      if (!copied) Fail(target_, copied.error().text);
      return copied.ok();
    };
    if (platform::FileExists(pe + "10PE64.wim") && !put(pe + "10PE64.wim", "VKR64.wim"))
      return false;
    const std::string& exTools = parts_.config.ExToolsWim;
    if (parts_.config.VerifyFile(exTools) &&
        !put(exTools, exTools.substr(exTools.find_last_of("/\\") + 1)))
      return false;
    return true;
  }

  // The ISO keeps the dual-boot set's menu while taking the user's other personalised files.
  // False, with the task's text, when a file cannot be copied or the menu cannot be put back (the
  // image would boot the stick's menu instead of its own).
  bool KeepDualMenuWithPersonalFiles() {
    const std::string dualIvkr = PathIn(work_, {"DUAL", "IVKR"});
    const std::string menu = PathIn(work_, {"DUAL", "IVKR", "GRUB", "MENU.LST"});
    auto saved = platform::ReadFileBytes(menu);
    if (!saved) return true;
    const std::string personal = PathIn(work_, {"IVKR", "IVKR"});
    Status copied = Status::Ok();
    if (auto entries = platform::ListDir(personal)) {
      for (const platform::DirEntry& e : *entries) {
        copied = platform::CopyTreeTo(personal + platform::PathDelim() + e.name, dualIvkr);
        if (!copied) break;
      }
    }
    if (copied) copied = platform::WriteFileBytes(menu, *saved);
    if (!copied) Fail(target_, copied.error().text);
    return copied.ok();
  }

  TTaskThread& task_;
  const TMakeIsoParts& parts_;
  const std::string work_;
  const std::string target_;
  bool succeeded_ = false;
};

}  // namespace

std::string IsoCreateFailedText(const std::string& name, const std::string& reason) {
  // The format's three "%s" in order: the name, the line breaks, the reason.
  return texts::FormatText(kTextIsoCreateFailed, {name, "\r\n\r\n", reason});
}

void RunMakeIso(TTaskThread& task, const TMakeIsoParts& parts) {
  MakeIsoRun run(task, parts);
  run.Run();
}

}  // namespace vk
