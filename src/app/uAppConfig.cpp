#include "app/uAppConfig.h"

#include <cstdio>

#include "app/uAppTexts.h"
#include "app/uDriveFunctions.h"
#include "app/uFileFunctions.h"
#include "app/uIniAccess.h"
#include "app/uRunFunctions.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/Strings.h"
#include "platform/SystemInfo.h"

namespace vk {

namespace {

const char kSection[] = "Config";
const char kCmdPolicyKey[] = "Software\\Policies\\Microsoft\\Windows\\System";

// Appends a relative path written with '\' between folders, using this system's delimiter.
std::string Sub(const std::string& folder, const std::string& rel) {
  std::string out = rel;
  for (char& c : out)
    if (c == '\\') c = platform::PathDelim();
  return folder + out;
}

std::string ExeDirOf(const std::string& exe) { return IncludeTrailingDelimiter(ExtractFileDir(exe)); }

}  // namespace

TAppEnvironment TAppEnvironment::OfProcess(std::vector<std::string> args) {
  return TAppEnvironment{platform::ExecutablePath(), std::move(args),
                         IncludeTrailingDelimiter(platform::CurrentDirectory()),
                         platform::TempDirectory()};
}

TAppHooks TAppHooks::Default() {
  TAppHooks h;
  h.showMessage = [](const std::string& text, NoticeIcon) {
    std::fprintf(stderr, "%s\n", text.c_str());
  };
  h.showCaptioned = [](const std::string& caption, const std::string& text, NoticeIcon) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  };
  // Without the program's message box there is nobody to confirm a question: the answer is no.
  h.ask = [](const std::string&, const std::string&, AskButtons) { return false; };
  h.revealFile = [](const std::string& file) { ShowInExplorer(file); };
  h.exitNow = [] { platform::TerminateCurrentProcess(0); };
  // The usage statistics are a later unit; until it connects its report there is none to send.
  h.sendDeferredReport = nullptr;
  // Where the system lets a running program's file be removed (Linux) it goes at once; Windows
  // needs removal at the next restart, which the platform layer does not offer yet.
  h.deleteAtRestart = [](const std::string& file) -> Status {
    if (platform::RemoveFile(file).ok()) return Status::Ok();
    return MakeError(kErrNotSupported, "removing " + file +
                                           " at the next restart is not provided by the platform "
                                           "layer");
  };
  return h;
}

const char* PEVersionName(int version) {
  switch (version) {
    case 1:
      return "Windows 2003 PE";
    case 2:
      return "Windows 8 PE x86";
    case 3:
      return "Windows 10 PE x64";
    default:
      return "";
  }
}

std::string ChannelFromFileName(const std::string& fileName) {
  size_t at = fileName.find("_d");  // this case exactly
  if (at == std::string::npos) return {};
  std::string channel;
  for (size_t i = at + 2; i < fileName.size(); ++i) {
    char c = fileName[i];
    bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!alnum) break;
    channel += c;
  }
  return channel;
}

std::vector<std::pair<std::string, std::string>> BuiltInHashes() {
  // This build carries neither the archive library nor the download engine in its resources, so
  // there are no fingerprints of shipped files to impose; docs/app-config.md says more.
  return {};
}

TAppConfig::TAppConfig(TAppEnvironment env, TAppSettings settings, TAppHooks hooks)
    : HashList(ExeDirOf(env.exePath), std::string()),
      env_(std::move(env)),
      settings_(std::move(settings)),
      hooks_(std::move(hooks)) {
  const std::string exeDir = ExeDir();
  // 1. The executable's folder is the home until LocateHome decides otherwise.
  IgnoreFailure(SetHomeDir(exeDir),
                "the running program's own folder exists, so no file can stand in its way");
  // 2. A private temporary folder, named like a fresh temp file.
  std::string temp = TempFileName("vkr", false);
  if (!temp.empty()) {
    TempDir = IncludeTrailingDelimiter(temp);
    IgnoreFailure(platform::CreateDirs(TempDir),
                  "a step that needs the work folder fails with its own reason");
  }
  std::string appData = SpecialFolder(platform::kCsidlAppData);
  if (!appData.empty()) {
    AppDataDir = IncludeTrailingDelimiter(appData) + "Velkaro" + platform::PathDelim();
    CustomDir = Sub(AppDataDir, "Custom\\");
  }
  BinDir = Sub(exeDir, "Data\\Bin\\");
  FileDir = Sub(exeDir, "Data\\File\\");
  PEDir = Sub(exeDir, "Data\\PE\\");
  ExToolsWim = FileDir + "ExTools.wim";
  if (!TempDir.empty()) {
    PEToolsDir = Sub(TempDir, "PETools\\");
    OtherDir = Sub(TempDir, "Other\\");
  }
  DriverArchive = FileDir + "Driver.7z";
  BackupConfigRel = Sub("", "\\Backup\\System\\Config.ini");
  GrubLoaderName = "gr" + ToLowerAscii("VKR");
  // 3. The hash list with the entries of the files this build carries.
  HashList.Load();
  HashList.MergeEntries(BuiltInHashes());
  // 4. Branch.
  Branch = Trim(HashList.Value(kHashListBranchName));
  BranchMode = Branch.size() > 2;
  // 5. Edition and version.
  InstalledEdition = ReadIniValue(ConfigFile, kSection, "General", IniValue::Boolean(false)).flag;
  std::string seen = ReadIniValue(ConfigFile, kSection, "Version", IniValue::String("")).text;
  VersionChanged = !EqualsNoCase(seen, FileVersionOf(env_.exePath));
  // 6. Channel: from the file name, else from the settings.
  Channel = Trim(ChannelFromFileName(ExtractFileName(env_.exePath)));
  if (Channel.empty())
    Channel = Trim(ReadIniValue(ConfigFile, kSection, "Channel", IniValue::String("")).text);
  // 7. Machines with little memory that boot the legacy way get the small WinPE only.
  platform::SystemFacts facts = platform::CurrentSystemFacts();
  MaxPEVersion = 3;
  if (facts.totalMemory / 1048576 <= 1024 && !facts.uefiBoot) MaxPEVersion = 1;
  // 8. The chosen generation when it is possible here. Generation 1 cannot boot on UEFI.
  int64_t chosen = ReadIniValue(ConfigFile, kSection, "WinPEVer", IniValue::Integer(0)).integer;
  if (chosen < 1 || chosen > 3 || chosen > MaxPEVersion || (chosen == 1 && facts.uefiBoot)) {
    PEVersion = MaxPEVersion;
  } else {
    PEVersion = static_cast<uint8_t>(chosen);
  }
  // 9. Shortcuts and registry names.
  ShortcutsOk = true;
  const std::string linkName = std::string(texts::kProductName) + ".lnk";
  std::string desktop = SpecialFolder(platform::kCsidlCommonDesktopDirectory);
  std::string programs = SpecialFolder(platform::kCsidlCommonPrograms);
  if (!desktop.empty()) DesktopShortcut = IncludeTrailingDelimiter(desktop) + linkName;
  if (!programs.empty()) StartMenuShortcut = IncludeTrailingDelimiter(programs) + linkName;
  UninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velkaro";
  DefaultMode = 0;
  InstallMode = false;
  Silent = false;
  // 10. A policy that disables the command prompt would stop the tools the program runs.
  auto policy = platform::RegReadDword(platform::RegRoot::CurrentUser, kCmdPolicyKey, "DisableCMD");
  if (policy.ok() && *policy == 1 &&
      platform::RegWriteDword(platform::RegRoot::CurrentUser, kCmdPolicyKey, "DisableCMD", 0))
    CmdPolicyLifted = true;
}

TAppConfig::~TAppConfig() {
  IgnoreFailure(ClearTempDir(), "a work folder left behind is cleared by the next run");
  if (CmdPolicyLifted)
    IgnoreFailure(
        platform::RegWriteDword(platform::RegRoot::CurrentUser, kCmdPolicyKey, "DisableCMD", 1),
        "the program is ending and has no one left to tell; the policy stays lifted");
}

std::string TAppConfig::ExeDir() const { return ExeDirOf(env_.exePath); }

Status TAppConfig::SetHomeDir(const std::string& folder) {
  const std::string withDelim = IncludeTrailingDelimiter(folder);
  if (folder == HomeDir) return Status::Ok();
  if (!BranchMode) {
    HomeDir = withDelim;
    ConfigFile = Sub(HomeDir, "Data\\Config");
    HashFile = Sub(HomeDir, "Data\\Hash");
    HashList.SetHashFile(HashFile);
  }
  if (platform::DirExists(folder)) return Status::Ok();
  std::string bare = ExcludeTrailingDelimiter(folder);
  std::string parent = ExtractFileDir(bare);
  // A folder that cannot be made for another reason fails later, in the step that needs it.
  if (parent.empty() || !IsDirWritable(parent)) return Status::Ok();
  if (platform::CreateDirs(bare) || !platform::FileExists(bare)) return Status::Ok();
  // A file holds the folder's name: the program cannot work without its folder.
  homeBlockedBy_ = bare;
  return MakeError(kErrAlreadyExists, texts::kHomeBlockedByFile);
}

void TAppConfig::SetDataDir(const std::string& folder) {
  if (folder == DataDir) return;
  DataDir = IncludeTrailingDelimiter(folder);
  BackupDir = Sub(DataDir, "Backup\\");
  IsoDir = Sub(DataDir, "ISO\\");
  SoftDir = Sub(DataDir, "Soft\\");
}

Status TAppConfig::ClearTempDir() {
  if (TempDir.empty() || !platform::DirExists(TempDir)) return Status::Ok();
  return platform::DeleteTreeAt(ExcludeTrailingDelimiter(TempDir));
}

std::string TAppConfig::IsoOutputPath() const {
  std::string root = platform::DriveRootOf(HomeDir);
  std::string fallback = IncludeTrailingDelimiter(ExcludeTrailingDelimiter(root)) +
                         texts::kIsoFolderName;
  std::string value =
      ReadIniValue(ConfigFile, kSection, "ISOFilePath", IniValue::String(fallback)).text;
  if (value.empty() || !IsDriveReady(value)) return fallback;
  return value;
}

bool TAppConfig::CheckComponents() {
  bool ok = HashList.CheckComponents(env_.exePath, {HashFile, ConfigFile});
  ComponentsIncomplete = !ok;
  return ok;
}

Status TAppConfig::SetBranch(const std::string& name) {
  if (name == Branch) return Status::Ok();
  Branch = name;
  // The same rule as at start: a branch name of more than two characters means branch mode.
  BranchMode = Branch.size() > 2;
  return HashList.SetValue(kHashListBranchName, name);
}

Status TAppConfig::SetBranchMode(bool on) {
  if (on == BranchMode) return Status::Ok();
  BranchMode = on;
  if (!on) return SetBranch("");
  return Status::Ok();
}

Status TAppConfig::SetPEVersion(uint8_t version) {
  if (version == PEVersion) return Status::Ok();
  PEVersion = version;
  int64_t stored = ReadIniValue(ConfigFile, kSection, "WinPEVer", IniValue::Integer(0)).integer;
  if (stored == version) return Status::Ok();
  return WriteIniValue(ConfigFile, kSection, "WinPEVer", IniValue::Integer(version));
}

Status TAppConfig::SetVersionSeen(bool changed) {
  if (changed == VersionChanged) return Status::Ok();
  VersionChanged = changed;
  std::string version = FileVersionOf(env_.exePath);
  std::string stored = ReadIniValue(ConfigFile, kSection, "Version", IniValue::String("")).text;
  if (EqualsNoCase(stored, version)) return Status::Ok();
  return WriteIniValue(ConfigFile, kSection, "Version", IniValue::String(version));
}

bool TAppConfig::HideDownloadNotice() const {
  return ReadIniValue(ConfigFile, kSection, "HideDownInfoMsgBox", IniValue::Boolean(false)).flag;
}

Status TAppConfig::HideDownloadNotice(bool hide) {
  if (HideDownloadNotice() == hide) return Status::Ok();
  return WriteIniValue(ConfigFile, kSection, "HideDownInfoMsgBox", IniValue::Boolean(hide));
}

}  // namespace vk
