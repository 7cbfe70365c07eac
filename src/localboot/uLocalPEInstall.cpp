// InstallLocalPE: the common steps and the BCD path (docs/local-pe.md).
#include "localboot/uLocalPEInstall.h"

#include "app/uAppConfig.h"
#include "app/uEnvFunctions.h"
#include "app/uFileFunctions.h"
#include "app/uFormatFunctions.h"
#include "bootmedia/uCustomDiyClass.h"
#include "bootmedia/uGrubInstClass.h"
#include "bootmedia/uOscdimgClass.h"
#include "disk/uDiskManager.h"
#include "disk/uPartitionManager.h"
#include "localboot/uBCDEditClass.h"
#include "localboot/uLocalPEInstallRun.h"
#include "localboot/uLocalPEManagerClass.h"
#include "localboot/uLocalPETexts.h"
#include "localboot/uLocalPEVolume.h"
#include "platform/FileSystem.h"
#include "platform/Strings.h"
#include "platform/SystemInfo.h"
#include "tooling/uSevenZipClass.h"

namespace vk {

namespace {

constexpr TPEGeneration kGenerations[] = {
    {"03PE.wim", "boot\\03PE.wim", "03PE.iso"},
    {"8PE32.wim", "winpe_x86.wim", "8PEx86.iso"},
    {"10PE64.wim", "winpe_x64.wim", "10PEx64.iso"},
};

bool OlderThanWindows8() {
  const platform::SystemFacts f = platform::CurrentSystemFacts();
  return f.family == platform::OsFamily::Windows &&
         (f.major < 6 || (f.major == 6 && f.minor < 2));
}

std::string WithoutExtension(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

bool Windows8OrLater() {
  const platform::SystemFacts f = platform::CurrentSystemFacts();
  return f.family == platform::OsFamily::Windows &&
         (f.major > 6 || (f.major == 6 && f.minor >= 2));
}

const TPEGeneration& PEGeneration(uint8_t generation) {
  return kGenerations[generation >= 1 && generation <= 3 ? generation - 1 : 2];
}

Status InstallLocalPE(const TLocalPEParts& parts, const TLocalPERequest& request) {
  return TLocalPEInstallRun(parts, request).Run();
}

TLocalPEInstallRun::TLocalPEInstallRun(const TLocalPEParts& parts, const TLocalPERequest& request)
    : parts_(parts), request_(request), generation_(PEGeneration(request.Generation)) {}

void TLocalPEInstallRun::Progress(const char* text, int64_t from, uint32_t ms, int64_t to) {
  if (parts_.progress) parts_.progress(text, from, ms, to);
}

std::string TLocalPEInstallRun::Work(const std::string& relative) const {
  std::string path = relative;
  for (char& c : path)
    if (c == '\\' || c == '/') c = platform::PathDelim();
  return parts_.config.TempDir + path;
}

std::string TLocalPEInstallRun::TreeRoot() const {
  return Work(request_.Generation == 1 ? "BIOS\\NT5" : "BIOS\\NT6");
}

Status TLocalPEInstallRun::PutOnPE(const std::string& sourceFile, const std::string& inside) {
  auto files = OpenLocalPEVolume(target_);
  if (!files) return files.error();
  if ((*files)->Exists(inside))
    IgnoreFailure((*files)->SetAttributes(inside, 0), kReadOnlyFailsNextStep);
  Status copied = (*files)->CopyFileTo(sourceFile, inside);
  Status closed = (*files)->Release();
  return copied ? closed : copied;
}

Status TLocalPEInstallRun::PutOnBoot(const std::string& sourceFile, const std::string& inside) {
  auto files = OpenLocalPEVolume(boot_);
  if (!files) return files.error();
  if ((*files)->Exists(inside))
    IgnoreFailure((*files)->SetAttributes(inside, 0), kReadOnlyFailsNextStep);
  Status copied = (*files)->CopyFileTo(sourceFile, inside);
  Status closed = (*files)->Release();
  return copied ? closed : copied;
}

Status TLocalPEInstallRun::Run() {
  TAppConfig& config = parts_.config;
  // 1.
  Progress(kLpeTextInit, 0, 2000, 5);
  // 2.
  if (!config.CheckComponents()) return MakeError(kLpeErrFilesCorrupt);
  // 3.
  std::optional<TPartitionInfo> boot = parts_.disks.FindBootPartition();
  if (!boot) return MakeError(kLpeErrNoBootPartition);
  boot_ = *boot;
  loaderName_ = config.GrubLoaderName.empty() ? kGrubLoaderName : config.GrubLoaderName;
  // The target partition, as the inventory knows it now.
  if (parts_.partitions.Count(request_.DiskNumber) == 0)
    IgnoreFailure(parts_.partitions.ReadDisk(request_.DiskNumber),
                  "a partition that cannot be read is refused below as missing");
  const TPartitionInfo* target =
      parts_.partitions.Item(request_.DiskNumber, request_.PartitionIndex);
  if (!target)
    return MakeError("partition " + std::to_string(request_.PartitionIndex) + " of disk " +
                     std::to_string(request_.DiskNumber) + " does not exist");
  target_ = *target;
  device_ = PEDeviceName(target_);
  // The PE folder's partition must take files before anything changes; a refusal (the system
  // disk's other partitions in the disk sandbox, a file system this system cannot write) ends
  // the install here with the reason.
  if (auto files = OpenLocalPEVolume(target_); !files) {
    return MakeError("the partition chosen for the PE (" + device_ + ") cannot be written: " +
                     files.error().text);
  }
  const bool bcd = parts_.bcd.IsBcd();
  // The entry that is the default now is recorded before the PE entry can become it; only that
  // recording is wanted here, not the state the call answers.
  (void)parts_.bcd.LocalPEState({});

  // Beyond the steps of the description: the boot configuration is saved before its first
  // change, and put back when a later step fails.
  backup_.emplace(parts_.manager.TaskFile, boot_, bcd);
  if (Status saved = backup_->Save(parts_.bcd); !saved) return saved;

  // 4.
  Progress(kLpeTextCleanOld, 5, 2000, 10);
  IgnoreFailure(RemoveLocalPE(parts_, true, true),
                "the entries and files of this install replace what is left of an earlier one");
  // 5.
  Progress(texts::FormatText(kLpeTextInstallFiles, {kLpeProductName}).c_str(), 10, 10000, 70);
  // 6.
  if (bcd) {
    BcdPath();
  } else {
    BootIniPath();
  }
  IgnoreFailure(config.ClearTempDir(),
                "the next task's clearing of the work folder tries again");
  if (error_.empty()) {
    // 7. to 10.
    ExternalPrograms(!bcd);
    Progress(kLpeTextFinal, 95, 1000, 100);
    FinalAttributes(!bcd);
  }
  if (!error_.empty()) {
    if (Status back = backup_->Restore(parts_.grub, parts_.disks.BootDiskNumber(), sectorsWritten_);
        !back)
      error_ += "\r\n\r\n" + back.error().text;
    parts_.manager.ForgetState();
    return MakeError(error_);
  }
  backup_->Discard();
  parts_.manager.ForgetState();
  Progress(kLpeTextDone, 100, 0, 0);
  return Status::Ok();
}

bool TLocalPEInstallRun::ImageAndBootArchive() {
  // The description goes on without an entry here; the task would then end as a success that
  // placed nothing, so the install fails with the reason instead (docs/local-pe.md).
  const std::string image = parts_.config.PEDir + generation_.Image;
  if (!platform::FileExists(image)) {
    Fail("the PE image " + image + " is missing");
    return false;
  }
  if (Status unpacked = parts_.sevenZip.ExtractBoot(); !unpacked) {
    Fail("Boot.7z cannot be unpacked: " + unpacked.error().text);
    return false;
  }
  return true;
}

bool TLocalPEInstallRun::BuildIso() {
  // 2.2: the image into the work tree.
  const std::string tree = TreeRoot();
  const std::string inTree = tree + platform::PathDelim() +
                             ReplaceAll(generation_.TreePath, "\\",
                                        std::string(1, platform::PathDelim()));
  IgnoreFailure(platform::CreateDirs(ExtractFileDir(inTree)),
                "the copy below fails with the reason when the folder is missing");
  if (Status copied = platform::CopyOneFile(parts_.config.PEDir + generation_.Image, inTree, true);
      !copied) {
    Fail(texts::FormatText(kLpeErrIsoFailed, {generation_.IsoName, kLpeLineBreaks,
                                          copied.error().text}));
    return false;
  }
  // 2.3: the prepared store of the generation over the tree's own.
  if (request_.Generation != 1) {
    const std::string templ =
        Work(request_.Generation == 2 ? "BCD\\UD_8PEx86" : "BCD\\UD_10PEx64");
    const std::string store = tree + platform::PathDelim() + "boot" + platform::PathDelim() + "BCD";
    if (platform::CopyOneFile(templ, store, true)) {
      Status edited = Status::Ok();
      if (request_.Generation == 2) {
        IgnoreFailure(parts_.bcd.DeleteValue(store, kPETemplateEntryId, "locale"),
                      "an entry without a locale is what the 32-bit PE needs");
        edited = parts_.bcd.SetDefault(store, kPETemplateEntryId);
      }
      if (edited) edited = parts_.bcd.SetValue(store, "{bootmgr}", "nointegritychecks", "Yes");
      if (!edited) {
        Fail(texts::FormatText(kLpeErrIsoFailed,
                           {generation_.IsoName, kLpeLineBreaks, edited.error().text}));
        return false;
      }
    }
  }
  // 2.4: the ISO, built in the work folder and then put into the PE folder (the builder needs a
  // path, which a partition reached through the project's own FAT code does not have).
  const std::string iso = Work(std::string("ISO\\") + generation_.IsoName);
  const Status built = request_.Generation == 1
                           ? parts_.oscdimg.MakeNt5Iso(tree, iso, "")
                           : parts_.oscdimg.MakeNt6Iso(tree, iso, "");
  if (!built) {
    Fail(texts::FormatText(kLpeErrIsoFailed,
                           {generation_.IsoName, kLpeLineBreaks, built.error().text}));
    return false;
  }
  const std::string inside = std::string(kPEFolderInside) + "\\" + generation_.IsoName;
  if (Status put = PutOnPE(iso, inside); !put) {
    Fail(texts::FormatText(kLpeErrIsoFailed, {generation_.IsoName, kLpeLineBreaks, put.error().text}));
    return false;
  }
  return true;
}

std::optional<std::string> TLocalPEInstallRun::PrepareLoader(int mode, bool nt5) {
  TAppConfig& config = parts_.config;
  const std::string source = config.BinDir + "grldr";
  // Without its loader the entry could not start anything: the install fails with the reason
  // rather than ending quietly as the description has it.
  if (!config.VerifyFile(source)) {
    Fail("the loader file " + source + ": File verify error");
    return std::nullopt;
  }
  const std::string copy = config.TempDir + loaderName_;
  if (Status copied = platform::CopyOneFile(source, copy, true); !copied) {
    Fail("the loader file cannot be copied: " + copied.error().text);
    return std::nullopt;
  }
  // A loader whose names or paths were not all rewritten would start the wrong file, and one
  // without the password the user set would let anybody in: each edit must succeed.
  const std::string ivkr = kPEFolderInside;
  std::vector<std::pair<std::string, std::string>> replacements = {
      {"GRLDR", ToUpperAscii(loaderName_)}, {"grldr", ToLowerAscii(loaderName_)}};
  if (nt5) {
    replacements.emplace_back("/SRS/F6IMG", "/" + ivkr + "/SRS/F6IMG");
    replacements.emplace_back("command /" + ivkr + "/SRS/F6IMG",
                              "command /" + ivkr + "/SRS/F6IMG /" + ivkr + "/SRS");
  } else {
    replacements.emplace_back("/boot/PE", "/" + ivkr + "/" + WithoutExtension(generation_.IsoName));
  }
  for (const auto& [from, to] : replacements) {
    if (Status replaced = ReplaceInFile(copy, from, to); !replaced) {
      Fail("the loader file cannot be edited: " + replaced.error().text);
      return std::nullopt;
    }
  }
  // Mode m keeps the m-th of the loader's two PE entries and removes the other: mode 1 the ISO
  // entry (generations 2 and 3, and every ISO route), mode 2 the entry of the 2003-based PE's
  // boot files.
  if (Status removed = parts_.grub.RemoveMenuEntry(copy, mode == 1 ? 2 : 1); !removed) {
    Fail("the loader's menu cannot be edited: " + removed.error().text);
    return std::nullopt;
  }
  const std::string password = Trim(request_.Password);
  if (!password.empty()) {
    if (Status locked = parts_.grub.AddMenuPassword(copy, password, 1); !locked) {
      Fail("the loader's menu password cannot be set: " + locked.error().text);
      return std::nullopt;
    }
  }
  return copy;
}

bool TLocalPEInstallRun::InstallHotkey() {
  auto sectorCopy = backup_->PrepareSectorCopy();
  const std::string save = sectorCopy ? *sectorCopy : std::string();
  const int disk = parts_.disks.BootDiskNumber();
  sectorsWritten_ = true;
  if (Status installed = parts_.grub.InstallMbr(disk, loaderName_, save, request_.Hotkey,
                                                static_cast<uint8_t>(request_.WaitTime));
      !installed) {
    Fail(texts::FormatText(kLpeErrGrub4Dos, {kLpeLineBreaks, installed.error().text}));
    return false;
  }
  return true;
}

void TLocalPEInstallRun::BcdPath() {
  const bool isoRoute = request_.BootMode == 1 ||
                        (request_.BootMode == 0 && !Trim(request_.Password).empty()) ||
                        request_.Generation == 1;
  if (isoRoute) {
    IsoRoute();
  } else {
    RamdiskRoute();
  }
}

void TLocalPEInstallRun::IsoRoute() {
  TBCDEditClass& bcd = parts_.bcd;
  // 2.1: without the image or the boot files there is no entry to make.
  if (!ImageAndBootArchive()) return;
  if (!BuildIso()) return;
  // 2.5 and 2.6.
  auto loader = PrepareLoader(1, false);
  if (!loader) return;
  if (Status put = PutOnBoot(*loader, loaderName_); !put) {
    Fail("the loader cannot be copied to the boot partition: " + put.error().text);
    return;
  }
  IgnoreFailure(platform::RemoveFile(*loader), "the work folder goes at the end of the install");
  // 2.7.
  Progress(texts::FormatText(kLpeTextAddEntry, {kLpeProductName}).c_str(), 70, 5000, 80);
  if (request_.BootMode == 0) {
    // 2.8.
    if (!bcd.EntryExists({}, kPEEntryId).value_or(false) &&
        !bcd.CreateEntry({}, kPEEntryId, "BOOTSECTOR", request_.MenuName)) {
      Fail(kLpeErrBootSectorEntry);
      return;
    }
    if (!bcd.SetValue({}, kPEEntryId, "device", "boot") ||
        !bcd.SetValue({}, kPEEntryId, "path", "\\" + loaderName_) ||
        !bcd.AddToDisplayOrder({}, kPEEntryId)) {
      Fail(kLpeErrBootSectorEntry);
      return;
    }
    const bool full = request_.Generation == 1 && Trim(request_.Password).empty();
    if (Status set = MenuSettings(full); !set)
      Fail(std::string(kLpeErrBootSectorEntry) + kLpeLineBreaks + set.error().text);
    return;
  }
  // 2.9. A failure is recorded by the step itself (Fail), which is all the route needs.
  InstallHotkey();
}

void TLocalPEInstallRun::RamdiskRoute() {
  TBCDEditClass& bcd = parts_.bcd;
  const std::string ivkr = kPEFolderInside;
  // 3.1.
  if (!ImageAndBootArchive()) return;
  {
    if (!PutOnPE(Work("UEFI\\boot\\Boot.sdi"), ivkr + "\\Boot.sdi") ||
        !PutOnPE(parts_.config.PEDir + generation_.Image, ivkr + "\\" + generation_.Image)) {
      Fail(texts::FormatText(kLpeErrRamdiskEntries,
                         {kLpeLineBreaks, "the PE files cannot be copied to " + device_}));
      return;
    }
    // 3.2.
    Progress(texts::FormatText(kLpeTextAddEntry, {kLpeProductName}).c_str(), 70, 5000, 80);
    // 3.3.
    if (!UefiBootFileCheck()) return;
    auto failed = [&](const Error& error) {
      Fail(texts::FormatText(kLpeErrRamdiskEntries, {kLpeLineBreaks, error.text}));
    };
    // An entry that is there already is kept; a listing that cannot be read counts as no entry,
    // and the creation then fails with the reason.
    auto ensure = [&](const char* id, const char* application, const std::string& description) {
      if (bcd.EntryExists({}, id).value_or(false)) return Status::Ok();
      return StatusOf(bcd.CreateEntry({}, id, application, description));
    };
    // 3.4.
    if (Status made = ensure(kRamdiskOptionsId, "", ""); !made) return failed(made.error());
    // 3.5.
    Status sdi = bcd.SetValue({}, kRamdiskOptionsId, "ramdisksdidevice", "partition=" + device_);
    if (sdi)
      sdi = bcd.SetValue({}, kRamdiskOptionsId, "ramdisksdipath", "\\" + ivkr + "\\Boot.sdi");
    if (!sdi) return failed(sdi.error());
    // 3.6.
    if (Status made = ensure(kPEEntryId, "OSLOADER", request_.MenuName); !made) {
      const std::string reason = made.error().text;
      IgnoreFailure(bcd.DeleteEntry({}, kRamdiskOptionsId),
                    "the failed install puts the whole store back as it was");
      Fail(texts::FormatText(kLpeErrRamdiskEntries, {kLpeLineBreaks, reason}));
      return;
    }
    // 3.7.
    const std::string r = "ramdisk=[" + device_ + "]\\" + ivkr + "\\" + generation_.Image + "," +
                          kRamdiskOptionsId;
    const bool efi = boot_.LayoutStyle == psGpt;
    std::vector<std::pair<std::string, std::string>> values = {
        {"device", r},
        {"path", std::string("\\windows\\system32\\boot\\winload") + (efi ? ".efi" : ".exe")},
        {"osdevice", r},
        {"systemroot", "\\windows"},
    };
    if (request_.Generation == 3) values.emplace_back("locale", "zh-CN");
    values.insert(values.end(), {{"nx", "OptIn"},
                                 {"pae", "ForceEnable"},
                                 {"detecthal", "Yes"},
                                 {"winpe", "Yes"}});
    for (const auto& [element, value] : values) {
      if (Status set = bcd.SetValue({}, kPEEntryId, element, value); !set)
        return failed(set.error());
    }
    if (Status added = bcd.AddToDisplayOrder({}, kPEEntryId); !added) return failed(added.error());
  }
  // 4.
  if (Status set = MenuSettings(true); !set)
    Fail(texts::FormatText(kLpeErrRamdiskEntries, {kLpeLineBreaks, set.error().text}));
}

Status TLocalPEInstallRun::MenuSettings(bool integrityChecksOff) {
  TBCDEditClass& bcd = parts_.bcd;
  if (request_.MakeDefault)
    if (Status set = bcd.SetDefault({}, kPEEntryId); !set) return set;
  if (Status set = bcd.SetTimeout({}, static_cast<int>(request_.WaitTime)); !set) return set;
  if (Windows8OrLater())
    if (Status set = bcd.SetValue({}, "{current}", "bootmenupolicy", "Legacy"); !set) return set;
  if (integrityChecksOff) return bcd.SetValue({}, "{bootmgr}", "nointegritychecks", "Yes");
  return Status::Ok();
}

bool TLocalPEInstallRun::UefiBootFileCheck() {
  if (!IsUefiBoot() || !OlderThanWindows8()) return true;
  const std::string bootmgfw = "EFI\\Microsoft\\Boot\\bootmgfw.efi";
  auto files = OpenLocalPEVolume(boot_);
  if (!files) return true;
  if ((*files)->Exists(bootmgfw)) {
    // The version is read from a copy: the boot partition may have no path.
    const std::string copy = parts_.config.TempDir + "bootmgfw.efi";
    if (auto bytes = (*files)->GetBytes(bootmgfw);
        bytes && platform::WriteFileBytes(copy, *bytes)) {
      const std::string version = FileVersionOf(copy);
      IgnoreFailure(platform::RemoveFile(copy), "the work folder goes at the end of the install");
      if (!version.empty() && CompareVersions(version, "10.0.17134.1") >= 0) return true;
    }
  }
  IgnoreFailure((*files)->Release(), "nothing was written through this opening");
  if (parts_.ask && parts_.ask(kLpeAskUefiUpdate)) {
    // The user agreed to renew the system's own boot files: an update that stops half-way must
    // not end as a success.
    auto again = OpenLocalPEVolume(boot_);
    Status updated = again ? (*again)->CopyInto(Work("EFI"), "") : Status(again.error());
    if (again) {
      Status closed = (*again)->Release();
      if (updated) updated = closed;
    }
    if (!updated) {
      Fail("the UEFI boot files cannot be updated: " + updated.error().text);
      return false;
    }
  }
  return true;
}

void TLocalPEInstallRun::ExternalPrograms(bool bootIni) {
  TAppConfig& config = parts_.config;
  Progress(bootIni ? kLpeTextExternalBootIni : kLpeTextExternal, 80, 20000, 95);
  const std::string ivkr = kPEFolderInside;
  // 7.1: the tools image. Its support images are written into the mounted image and committed,
  // which the program's own imaging library cannot do until its writing side exists, and their
  // memory condition needs the computer information, which does not exist yet: AddSupportImages
  // is skipped without an error.
  if (config.VerifyFile(config.ExToolsWim)) {
    IgnoreFailure(PutOnPE(config.ExToolsWim, ivkr + "\\" + ExtractFileName(config.ExToolsWim)),
                  "the PE starts without its external tools, which it looks for and skips");
  }
  // 7.2: the driver set, unpacked in the work folder and copied into an emptied folder.
  if (config.VerifyFile(config.DriverArchive)) {
    const std::string drivers = Work("VKRRV");
    IgnoreFailure(platform::DeleteTreeAt(drivers), "the driver set is unpacked over what is left");
    // The drivers and the desktop picture are extras the PE looks for and goes without.
    constexpr const char* kExtra = "the PE starts without the extra, which it looks for and skips";
    Result<std::vector<std::string>> excluded = parts_.customDiy.ExcludedImages();
    IgnoreFailure(excluded, "without the user's choices no picture is left out");
    if (parts_.sevenZip.ExtractDriver(drivers, excluded.value_or({}))) {
      if (auto files = OpenLocalPEVolume(target_)) {
        if ((*files)->Exists(ivkr + "\\VKRRV"))
          IgnoreFailure((*files)->RemovePath(ivkr + "\\VKRRV"), kExtra);
        IgnoreFailure((*files)->CopyInto(drivers, ivkr), kExtra);
        IgnoreFailure((*files)->Release(), kExtra);
      }
    }
    IgnoreFailure(platform::DeleteTreeAt(drivers), "the work folder goes at the end of the install");
  }
  // 7.4: the user's own desktop picture.
  if (platform::FileExists(config.CustomDir + "Desk.jpg"))
    IgnoreFailure(PutOnPE(config.CustomDir + "Desk.jpg", ivkr + "\\Desk.jpg"),
                  "the PE shows its own desktop picture instead");
}

void TLocalPEInstallRun::FinalAttributes(bool bootIni) {
  constexpr uint8_t kSystemHiddenReadOnly = 0x07;
  // The attributes only keep the files out of sight and out of harm's way; the entry boots
  // without them.
  constexpr const char* kHiding = "the files only stay visible and writable";
  // Everything below the PE folder, and the folder itself.
  if (auto files = OpenLocalPEVolume(target_)) {
    std::vector<std::string> pending{kPEFolderInside};
    while (!pending.empty()) {
      const std::string path = pending.back();
      pending.pop_back();
      if (auto entries = (*files)->List(path)) {
        for (const platform::DirEntry& e : *entries) {
          const std::string child = path + "\\" + e.name;
          if (e.isDir) pending.push_back(child);
          IgnoreFailure((*files)->SetAttributes(child, kSystemHiddenReadOnly), kHiding);
        }
      }
    }
    IgnoreFailure((*files)->SetAttributes(kPEFolderInside, kSystemHiddenReadOnly), kHiding);
    IgnoreFailure((*files)->Release(), kHiding);
  }
  if (auto files = OpenLocalPEVolume(boot_)) {
    if ((*files)->Exists(loaderName_))
      IgnoreFailure((*files)->SetAttributes(loaderName_, kSystemHiddenReadOnly), kHiding);
    if (bootIni) {
      if ((*files)->Exists("boot.ini"))
        IgnoreFailure((*files)->SetAttributes("boot.ini", kSystemHiddenReadOnly), kHiding);
      if (auto entries = (*files)->List("Boot")) {
        for (const platform::DirEntry& e : *entries)
          IgnoreFailure((*files)->SetAttributes("Boot\\" + e.name, kSystemHiddenReadOnly), kHiding);
      }
    }
    IgnoreFailure((*files)->Release(), kHiding);
  }
}

}  // namespace vk
