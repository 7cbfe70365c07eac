// TAppConfig: the two-stage uninstaller. A running program cannot delete its own file, so the
// installed program hands over to a copy of itself in the temporary folder, and that copy removes
// the installation and is itself removed at the next restart.
#include "app/uAppConfig.h"
#include "app/uAppTexts.h"
#include "app/uFileFunctions.h"
#include "app/uUninstallGuard.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/Strings.h"

namespace vk {

namespace {

constexpr uint32_t kUninstallReportWaitMs = 3000;
constexpr const char* kLeftInFolder =
    "what stays keeps the folder, whose deletion the user is then offered";

std::string Caption() { return texts::FormatText(texts::kUninstallCaption, texts::kProductName); }

// A fresh name in the temporary folder with the given extension. The placeholder file that made
// the name unique is removed again, so that nothing is left behind when the copy fails.
Result<std::string> FreshTempName(const std::string& tempDir, const std::string& ext) {
  auto unique = platform::CreateUniqueFile(tempDir, "vku");
  if (!unique) return unique.error();
  IgnoreFailure(platform::RemoveFile(*unique),
                "an empty placeholder left in the temporary folder is harmless");
  std::string name = *unique;
  const std::string oldExt = ExtractFileExt(name);
  name.resize(name.size() - oldExt.size());
  return name + ext;
}

}  // namespace

Status TAppConfig::RunUninstall() {
  if (!IsUninstall()) return MakeError(kErrInvalidFunction, "this is not the uninstall run");
  const std::string tempDir = env_.tempDir.empty() ? platform::TempDirectory() : env_.tempDir;
  if (!SameFolder(ExeDir(), tempDir)) return UninstallHandOver(tempDir);
  return UninstallRemove();
}

// Stage 1, in the installed program: ask, send the deferred report, copy this program to the
// temporary folder and start the copy in the installed folder.
Status TAppConfig::UninstallHandOver(const std::string& tempDir) {
  const bool confirmed =
      hooks_.ask && hooks_.ask(Caption(), texts::FormatText(texts::kUninstallConfirm,
                                                             texts::kProductName),
                               AskButtons::OkCancel);
  if (!confirmed) return MakeError(kErrCancelled, "the user did not confirm the uninstall");
  if (hooks_.sendDeferredReport) hooks_.sendDeferredReport(kUninstallReportWaitMs);
  auto copy = FreshTempName(tempDir, ExtractFileExt(env_.exePath));
  if (!copy) return copy.error();
  if (Status s = platform::CopyOneFile(env_.exePath, *copy, false); !s) return s;
  return platform::StartDetached(*copy, "/uninst", ExcludeTrailingDelimiter(ExeDir()),
                                 platform::kShow);
}

// Stage 2, in the temporary copy whose working folder is the installed folder.
Status TAppConfig::UninstallRemove() {
  const std::string workDir = IncludeTrailingDelimiter(
      env_.workDir.empty() ? platform::CurrentDirectory() : env_.workDir);
  const auto root = platform::RegRoot::LocalMachine;
  auto registered = platform::RegReadString(root, UninstallKey, "DisplayIcon");
  const std::string installed =
      registered.ok() && !registered->empty() ? *registered : workDir + kProgramFileName;

  // The copy must be the installed program, and the working folder must be the folder that
  // program lives in: the folder is what gets deleted, so a copy started from anywhere else
  // must not touch that other folder.
  auto ownSize = platform::FileSize(env_.exePath);
  auto installedSize = platform::FileSize(installed);
  if (!ownSize || !installedSize || *ownSize != *installedSize)
    return MakeError(kErrInvalidParameter,
                     "the running copy is not the installed program " + installed);
  if (!SameFolder(ExtractFileDir(installed), workDir))
    return MakeError(kErrInvalidParameter, "the working folder " + workDir +
                                               " is not the folder of the installed program " +
                                               installed);

  for (const std::string& link : {DesktopShortcut, StartMenuShortcut}) {
    if (!link.empty() && platform::FileExists(link))
      IgnoreFailure(platform::RemoveFile(link), "a shortcut left behind only points at nothing");
  }
  const std::string dataDir = workDir + "Data";
  // What stays of the data folder or of the program keeps the folder from being removed below,
  // and the user is then offered its deletion; so neither failure ends the uninstall here.
  if (platform::DirExists(dataDir)) (void)DeleteTree(dataDir);
  IgnoreFailure(platform::ClearAttributes(installed), kLeftInFolder);
  IgnoreFailure(platform::RemoveFile(installed), kLeftInFolder);

  const std::string folder = ExcludeTrailingDelimiter(workDir);
  bool removed = platform::RemoveEmptyDir(folder).ok();
  if (!removed && MayOfferFolderDeletion(folder, BackupConfigRel) && hooks_.ask &&
      hooks_.ask(Caption(), texts::FormatText(texts::kUninstallFolderNotEmpty, folder),
                 AskButtons::YesNo)) {
    removed = DeleteTree(folder) && !platform::DirExists(folder);
  }
  if (removed) RemoveEmptyParents(folder);

  Status keyGone = platform::RegRemoveTree(root, UninstallKey);
  if (hooks_.showCaptioned)
    hooks_.showCaptioned(Caption(), texts::FormatText(texts::kUninstalled, texts::kProductName),
                         NoticeIcon::Information);
  Status selfGone = hooks_.deleteAtRestart ? hooks_.deleteAtRestart(env_.exePath)
                                           : MakeError("no way to remove the temporary copy");
  // A key that is not there is gone already.
  if (!keyGone && keyGone.error().code != kErrFileNotFound) return keyGone;
  return selfGone;
}

}  // namespace vk
