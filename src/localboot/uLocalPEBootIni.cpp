// InstallLocalPE: the path of machines without a BCD store, which boot through boot.ini
// (docs/local-pe.md).
#include "app/uAppConfig.h"
#include "app/uFileFunctions.h"
#include "app/uIniFile.h"
#include "localboot/uLocalPEInstallRun.h"
#include "localboot/uLocalPETexts.h"
#include "localboot/uLocalPEVolume.h"
#include "platform/FileSystem.h"
#include "platform/Strings.h"

namespace vk {

namespace {

// The 2003-based PE's boot files that go to the boot partition's Boot folder.
constexpr const char* kXpBootFiles[] = {"NTD.COM", "SETUPL03.BIN", "W2K3"};

}  // namespace

void TLocalPEInstallRun::BootIniPath() {
  const std::string ivkr = kPEFolderInside;
  // 1.
  if (!ImageAndBootArchive()) return;
  if (request_.Generation == 1) {
    // 2. The boot folder of the NT5 tree goes into the PE folder, except the three files of the
    // boot partition's Boot folder; the RAM disk path of W2K3 is made the PE folder's.
    const std::string bootDir = Work("BIOS\\NT5\\boot");
    for (const char* name : kXpBootFiles) {
      if (!platform::FileExists(bootDir + platform::PathDelim() + name)) {
        Fail(texts::FormatText(kLpeErrIsoFailed,
                           {generation_.IsoName, kLpeLineBreaks,
                            std::string("Boot.7z has no BIOS\\NT5\\boot\\") + name +
                                " of the 2003-based PE's boot files"}));
        return;
      }
    }
    // W2K3 names the folder of the RAM disk image. Left as it came, it would send the loader to
    // a folder without the image, and the entry made below could not start the PE.
    const std::string w2k3 = bootDir + platform::PathDelim() + "W2K3";
    auto text = platform::ReadFileBytes(w2k3);
    Status pointed = text ? Status::Ok() : Status(text.error());
    if (pointed) {
      IgnoreFailure(platform::ClearAttributes(w2k3), kReadOnlyFailsNextStep);
      pointed = platform::WriteFileBytes(
          w2k3, ReplaceAllNoCase(*text, "rdpath=\\BOOT\\", "rdpath=\\" + ivkr + "\\"));
    }
    if (!pointed) {
      Fail(texts::FormatText(kLpeErrIsoFailed,
                             {generation_.IsoName, kLpeLineBreaks,
                              "W2K3 of the 2003-based PE's boot files cannot be pointed at the PE "
                              "folder: " + pointed.error().text}));
      return;
    }
    auto pe = OpenLocalPEVolume(target_);
    if (!pe) return Fail(pe.error().text);
    Status copied = (*pe)->MakeFolder(ivkr);
    if (auto entries = platform::ListDir(bootDir); entries && copied) {
      for (const platform::DirEntry& e : *entries) {
        bool xp = false;
        for (const char* name : kXpBootFiles) xp = xp || EqualsNoCase(e.name, name);
        if (!xp && copied) copied = (*pe)->CopyInto(bootDir + platform::PathDelim() + e.name, ivkr);
      }
    }
    if (copied)
      copied = (*pe)->CopyFileTo(parts_.config.PEDir + generation_.Image, ivkr + "\\03PE.wim");
    if (copied && platform::DirExists(Work("BIOS\\NT5\\SRS")))
      copied = (*pe)->CopyInto(Work("BIOS\\NT5\\SRS"), ivkr);
    Status closed = (*pe)->Release();
    if (!copied || !closed) return Fail((copied ? closed : copied).error().text);
    auto boot = OpenLocalPEVolume(boot_);
    if (!boot) return Fail(boot.error().text);
    Status moved = (*boot)->MakeFolder("Boot");
    for (const char* name : kXpBootFiles) {
      if (moved) {
        if ((*boot)->Exists(std::string("Boot\\") + name))
          IgnoreFailure((*boot)->SetAttributes(std::string("Boot\\") + name, 0),
                        kReadOnlyFailsNextStep);
        moved = (*boot)->CopyFileTo(bootDir + platform::PathDelim() + name,
                                    std::string("Boot\\") + name);
      }
    }
    closed = (*boot)->Release();
    if (!moved || !closed) return Fail((moved ? closed : moved).error().text);
  } else if (!BuildIso()) {
    // 3.
    return;
  }
  // 4.
  Progress(texts::FormatText(kLpeTextAddEntry, {kLpeProductName}).c_str(), 70, 2000, 80);
  // 5.
  auto loader = request_.Generation == 1 ? PrepareLoader(2, true) : PrepareLoader(1, false);
  if (!loader) return;
  if (Status put = PutOnBoot(*loader, loaderName_); !put) return Fail(put.error().text);
  IgnoreFailure(platform::RemoveFile(*loader), "the work folder goes at the end of the install");
  if (request_.BootMode == 1) {
    // 7. A failure ends the step inside, with its text; the answer serves callers that go on.
    (void)InstallHotkey();
    return;
  }
  // 6. The key names the loader the way the installed system's boot.ini names its partitions.
  auto boot = OpenLocalPEVolume(boot_);
  if (!boot) return Fail(boot.error().text);
  std::string bytes;
  if ((*boot)->Exists("boot.ini")) {
    auto read = (*boot)->GetBytes("boot.ini");
    if (!read) return Fail(read.error().text);
    bytes = *read;
  }
  IniDocument ini = IniDocument::Parse(bytes);
  const std::string key = "C:\\" + loaderName_;
  ini.Set("boot loader", "timeout", std::to_string(request_.WaitTime));
  ini.Set("operating systems", key, request_.MenuName);
  if (request_.MakeDefault) ini.Set("boot loader", "default", key);
  if ((*boot)->Exists("boot.ini"))
    IgnoreFailure((*boot)->SetAttributes("boot.ini", 0), kReadOnlyFailsNextStep);
  Status written = (*boot)->PutBytes("boot.ini", ini.Serialize());
  Status closed = (*boot)->Release();
  if (!written || !closed) Fail((written ? closed : written).error().text);
}

}  // namespace vk
