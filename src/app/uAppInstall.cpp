// TAppConfig: finding the home and data folders, installing and refreshing the program there,
// its shortcuts and its uninstall entry.
#include "app/uAppConfig.h"
#include "app/uAppTexts.h"
#include "app/uDriveFunctions.h"
#include "app/uFileFunctions.h"
#include "app/uFormatFunctions.h"
#include "app/uIniAccess.h"
#include "app/uSampledMD5.h"
#include "app/uSwitches.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/Shortcut.h"
#include "platform/Strings.h"

namespace vk {

namespace {

const char* const kProgramFile = kProgramFileName;
const char kMakerWord[] = "Velkaro";

// Reasons for the steps of the install that may fail without harm.
constexpr const char* kCopyDecides = "the copy below replaces the file or fails with the reason";
constexpr const char* kChannelOnly =
    "the channel only labels the statistics of the sticks made; the program works without it";

}  // namespace

// The switch counts only as the sole argument; with anything beside it the run is a normal start.
// RegisterUninstallEntry and the hand-over to the temporary copy therefore pass nothing else.
bool TAppConfig::IsUninstall() const {
  return env_.args.size() == 1 && FindSwitch(env_.args, "uninst");
}

bool TAppConfig::RunIsHomeExecutable() const {
  return EqualsNoCase(env_.exePath, HomeDir + kProgramFile);
}

// Either file is enough. BackupConfigRel is joined to a folder without its trailing delimiter, so
// the value must begin with one.
bool TAppConfig::HomeHasProgram() const {
  return platform::FileExists(HomeDir + kProgramFile) ||
         platform::FileExists(ExcludeTrailingDelimiter(HomeDir) + BackupConfigRel);
}

// Tries the running program's own folder, then a drive root with the backup configuration, then
// the top-level folders of the ready drives, and last a new folder on the drive ChooseDefaultDrive
// picks. The first two return at once and skip the search for a data folder.
Status TAppConfig::LocateHome() {
  std::vector<std::string> roots;
  DriveRoots(roots);
  int fixedReady = 0;
  for (const std::string& r : roots)
    if (IsDriveReady(r) && platform::GetDriveKind(r) == platform::kDriveFixed) ++fixedReady;
  // Also true when no fixed drive is ready, since a count of 0 passes.
  SingleFixedDisk = fixedReady <= 1;

  const std::string exeDir = ExeDir();
  const std::string exeRoot = platform::DriveRootOf(env_.exePath);
  // The installed edition lives in the folder Velkaro at the root of a drive.
  const bool inOwnFolder =
      EqualsNoCase(env_.exePath, exeRoot + kMakerWord + platform::PathDelim() + kProgramFile);
  // The installed edition stays only in its own folder: D:\Velkaro\Velkaro.exe is kept, while
  // D:\Downloads\Velkaro.exe goes on to the search. Any other edition stays wherever it can write.
  if ((!InstalledEdition || inOwnFolder) && IsDirWritable(exeDir)) return SetHomeDir(exeDir);
  if (!exeRoot.empty() && SameFolder(exeDir, exeRoot) &&
      platform::FileExists(ExcludeTrailingDelimiter(exeRoot) + BackupConfigRel) &&
      IsDirWritable(exeDir))
    return SetHomeDir(exeRoot);
  bool found = false;
  for (const std::string& root : roots) {
    if (!IsDriveReady(root)) continue;
    auto entries = platform::ListDir(root);
    if (!entries) continue;
    for (const platform::DirEntry& e : *entries) {
      if (!e.isDir) continue;
      const std::string folder = IncludeTrailingDelimiter(root) + e.name;
      // A data folder that is already set is kept. The backup configuration alone does not
      // identify one: the path must also contain the maker word in any case, or the file must have
      // a section of that name.
      if (DataDir.empty()) {
        const std::string marker = folder + BackupConfigRel;
        if (platform::FileExists(marker) &&
            (ToLowerAscii(folder).find(ToLowerAscii(kMakerWord)) != std::string::npos ||
             IniSectionExists(marker, kMakerWord))) {
          SetDataDir(folder);
          break;
        }
      }
      // Requiring Data\Hash as well tells a home folder from one that merely holds a copy of the
      // executable. The first match wins, and a SetHomeDir failure ends the whole search.
      if (!found && platform::FileExists(IncludeTrailingDelimiter(folder) + kProgramFile) &&
          platform::FileExists(IncludeTrailingDelimiter(folder) + "Data" +
                               platform::PathDelim() + "Hash")) {
        if (Status home = SetHomeDir(folder); !home) return home;
        found = true;
      }
    }
    if (found && !DataDir.empty()) break;
  }
  if (!found || DataDir.empty()) {
    std::string drive = ChooseDefaultDrive(env_.args);
    if (!drive.empty()) {
      const std::string folder = IncludeTrailingDelimiter(drive) + kMakerWord;
      if (!found) {
        if (Status home = SetHomeDir(folder); !home) return home;
        found = true;
      }
      if (DataDir.empty()) SetDataDir(folder);
    }
  }
  // No drive has room for the program's folder.
  if (!found) return MakeError(texts::kNoDiskSpace);
  return Status::Ok();
}

// A copy started outside the home folder installs itself there and returns; a run from the home
// folder, an uninstall run and branch mode go on to the runtime files. HomeDir, ConfigFile and
// BinDir must be set before the call.
Status TAppConfig::Deploy() {
  if (!IsUninstall() && !BranchMode) {
    if (RunIsHomeExecutable()) {
      if (!VerifyFile(env_.exePath))
        IgnoreFailure(RecordHash(env_.exePath),
                      "the fingerprint is recorded again at the next start");
    } else {
      // Install into the home folder.
      if (!platform::DirExists(HomeDir)) {
        if (Status made = platform::CreateDirs(HomeDir); !made)
          return MakeError(made.error().code, HomeDir + texts::kFolderUnusableSuffix);
      }
      const std::string target = HomeDir + kProgramFile;
      Status result;
      // A newer program already in the home folder is never replaced by an older one.
      if (!(platform::FileExists(target) &&
            CompareVersions(FileVersionOf(target), FileVersionOf(env_.exePath)) == 1)) {
        // Equal versions get here too: a running 3.1 replaces 3.1 at home but leaves 3.2 alone.
        if (platform::FileExists(target)) {
          IgnoreFailure(platform::ClearAttributes(target), kReadOnlyFailsNextStep);
          IgnoreFailure(platform::RemoveFile(target), kCopyDecides);
        }
        // The failure is held in result, not returned, so that the channel below is still updated.
        // The code becomes kErrProgramNotCopied, by which the start recognises it; the text keeps
        // the reason.
        if (Status copied = platform::CopyOneFile(env_.exePath, target, true); !copied)
          result = MakeError(kErrProgramNotCopied, copied.error().text);
      }
      // A start without a channel deletes the stored one, or the label of an earlier install would
      // stay.
      if (!Channel.empty()) {
        IgnoreFailure(platform::CreateDirs(ExtractFileDir(ConfigFile)), kChannelOnly);
        IgnoreFailure(WriteIniValue(ConfigFile, "Config", "Channel", IniValue::String(Channel)),
                      kChannelOnly);
      } else if (platform::FileExists(ConfigFile)) {
        // False also when there was no channel to delete; the channel is only a label (above).
        (void)IniDeleteKey(ConfigFile, "Config", "Channel");
      }
      // The runtime files are left to the home copy, which reaches that part when it runs itself.
      return result;
    }
  }
  // Runtime files. The user is told that the program could not be set up, with the code of the
  // step that failed.
  Status ok;
  if (env_.args.size() == 1 && platform::FileExists(env_.args[0]) &&
      !EqualsNoCase(env_.args[0], env_.exePath)) {
    const std::string starter = env_.args[0];
    // Both fingerprints are taken before the starter may be deleted below. A failed StoreHash does
    // not prevent that deletion, but it makes Deploy fail.
    const std::string ownHash = SampledMD5(env_.exePath);
    if (SameFingerprint(SampledMD5(starter), ownHash)) ok = StoreHash(env_.exePath, ownHash);
    // Only a program file beside this one is taken for the copy that started it; an argument
    // never makes the program delete any other kind of file.
    if (SameFolder(ExtractFileDir(starter), ExeDir()) &&
        EqualsNoCase(ExtractFileExt(starter), ExtractFileExt(env_.exePath)))
      IgnoreFailure(platform::RemoveFile(starter),
                    "the starting copy is only a leftover of the download");
  }
  // An earlier failure skips this step, so the code reported is that of the first one.
  if (ok && !IsUninstall()) ok = platform::CreateDirs(BinDir);
  if (!ok) return MakeError(ok.error().code, texts::kDeployFailed);
  return Status::Ok();
}

Status TAppConfig::RegisterUninstallEntry() {
  const auto root = platform::RegRoot::LocalMachine;
  if (auto exists = platform::RegKeyExists(root, UninstallKey); !exists) return exists.error();
  // UninstallRemove reads DisplayIcon back as the path of the installed program, so it must stay a
  // plain path. The quotes in UninstallString keep a path with spaces in one piece, leaving
  // /uninst as the sole argument.
  const std::pair<const char*, std::string> values[] = {
      {"DisplayIcon", env_.exePath},
      {"DisplayName", texts::kProductName},
      {"DisplayVersion", FileVersionOf(env_.exePath)},
      {"InstallLocation", ExeDir()},
      {"UninstallString", "\"" + env_.exePath + "\" /uninst"},
      {"URLInfoAbout", settings_.aboutUrl},
  };
  for (const auto& [name, value] : values) {
    if (value.empty() && std::string(name) == "URLInfoAbout") continue;
    auto stored = platform::RegReadString(root, UninstallKey, name);
    // A value that differs only in case counts as equal and is not rewritten.
    if (stored.ok() && EqualsNoCase(*stored, value)) continue;
    if (Status s = platform::RegWriteString(root, UninstallKey, name, value); !s) return s;
  }
  return Status::Ok();
}

Status EnsureShortcut(const std::string& link, const std::string& target) {
  // Only the target is compared, so a link that already points there keeps whatever working folder
  // it has.
  if (EqualsNoCase(ShortcutTarget(link), target)) return Status::Ok();
  platform::ShortcutSpec spec;
  spec.target = target;
  spec.workDir = ExcludeTrailingDelimiter(ExtractFileDir(target));
  return platform::WriteShortcut(link, spec);
}

Status TAppConfig::WriteShortcut(const std::string& link, const std::string& target) {
  if (link.empty()) return NotOnThisSystem("An all-users shortcut folder");
  return EnsureShortcut(link, target);
}

Status TAppConfig::CreateDesktopShortcut(const std::string& target) {
  return WriteShortcut(DesktopShortcut, target);
}

Status TAppConfig::CreateStartMenuShortcut(const std::string& target) {
  return WriteShortcut(StartMenuShortcut, target);
}

void TAppConfig::CheckShortcuts() {
  // An empty link path makes this false as well. The links are compared with the running program,
  // not with the one in HomeDir.
  ShortcutsOk = !DesktopShortcut.empty() && !StartMenuShortcut.empty() &&
                EqualsNoCase(ShortcutTarget(DesktopShortcut), env_.exePath) &&
                EqualsNoCase(ShortcutTarget(StartMenuShortcut), env_.exePath);
}

}  // namespace vk
