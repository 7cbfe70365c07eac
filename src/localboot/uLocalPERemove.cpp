// RemoveLocalPE: the files, the entries and the boot sectors of the local PE go again
// (docs/local-pe.md).
#include <algorithm>

#include "app/uAppConfig.h"
#include "app/uIniFile.h"
#include "bootmedia/uGrubInstClass.h"
#include "disk/uDiskManager.h"
#include "disk/uPartitionManager.h"
#include "localboot/uBCDEditClass.h"
#include "localboot/uLocalPEBackup.h"
#include "localboot/uLocalPEInstall.h"
#include "localboot/uLocalPEManagerClass.h"
#include "localboot/uLocalPETexts.h"
#include "localboot/uLocalPEVolume.h"
#include "platform/FileSystem.h"
#include "platform/Strings.h"
#include "platform/SystemInfo.h"

namespace vk {

namespace {

// Every file and folder below `folder` of the volume, the folder itself included.
void CollectTree(TVolumeAccess& files, const std::string& folder, std::vector<std::string>& out) {
  out.push_back(folder);
  auto entries = files.List(folder);
  if (!entries) return;
  for (const platform::DirEntry& e : *entries) {
    const std::string child = folder + "\\" + e.name;
    if (e.isDir) {
      CollectTree(files, child, out);
    } else {
      out.push_back(child);
    }
  }
}

// Deletes the PE folder that FindPEFolder named. True when it is gone (or was never there).
bool DeletePEFolder(TPartitionManager& partitions, const std::string& folder, std::string* error) {
  if (folder.empty()) return true;
  std::string rest;
  auto p = ResolvePEDevice(partitions, folder, &rest);
  if (!p) return true;
  std::string inside = ReplaceAll(rest, "/", "\\");
  while (!inside.empty() && inside.front() == '\\') inside.erase(0, 1);
  while (!inside.empty() && inside.back() == '\\') inside.pop_back();
  if (inside.empty()) return true;
  auto files = OpenLocalPEVolume(*p);
  if (!files) {
    if (error) *error = files.error().text;
    return false;
  }
  if (!(*files)->Exists(inside)) return true;
  std::vector<std::string> tree;
  CollectTree(**files, inside, tree);
  for (const std::string& path : tree) (void)(*files)->SetAttributes(path, 0);
  Status removed = (*files)->RemovePath(inside);
  Status closed = (*files)->Release();
  if (!removed || !closed) {
    if (error) *error = (removed ? closed : removed).error().text;
    return false;
  }
  return true;
}

}  // namespace

bool RemoveLocalPE(const TLocalPEParts& parts, bool removeFiles, bool inlineRun,
                   std::string* error) {
  auto progress = [&](const char* text, int64_t from, uint32_t ms, int64_t to) {
    if (!inlineRun && parts.progress)
      parts.progress(FormatLpeText(text, {kLpeProductName}), from, ms, to);
  };
  const bool work = removeFiles || inlineRun;
  const std::string loader =
      parts.config.GrubLoaderName.empty() ? kGrubLoaderName : parts.config.GrubLoaderName;
  // 1.
  progress(kLpeTextRemoveFiles, 0, 4000, 50);
  // 2.
  std::optional<TPartitionInfo> boot = parts.disks.FindBootPartition();
  const bool bcd = parts.bcd.IsBcd();
  const std::string peFolder = work ? parts.manager.FindPEFolder() : std::string();
  if (work) {
    // 3. and 4.
    if (!DeletePEFolder(parts.partitions, peFolder, error)) return false;
    if (boot) {
      if (auto files = OpenLocalPEVolume(*boot)) {
        std::vector<std::string> list;
        if (!bcd) {
          for (const char* name : {"Boot\\NTD.COM", "Boot\\SETUPL03.BIN", "Boot\\W2K3", "Boot"})
            list.emplace_back(name);
        }
        list.push_back(loader);
        // Walked from the last to the first of the sorted list, so that a folder comes after
        // the files in it; only an emptied folder goes.
        std::sort(list.begin(), list.end());
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
          if (!(*files)->Exists(*it)) continue;
          (void)(*files)->SetAttributes(*it, 0);
          if (auto inside = (*files)->List(*it)) {
            if (inside->empty()) (void)(*files)->RemovePath(*it);
          } else {
            (void)(*files)->RemovePath(*it);
          }
        }
        (void)(*files)->Release();
      }
    }
    if (bcd && Windows8OrLater())
      (void)parts.bcd.SetValue({}, "{current}", "bootmenupolicy", "Standard");
  }
  // 5.
  progress(kLpeTextRemoveEntry, 50, 4000, 100);
  // 6.
  const std::string previous = Trim(parts.manager.PreviousDefault());
  if (bcd) {
    if (work) {
      (void)parts.bcd.DeleteEntry({}, kPEEntryId);
      (void)parts.bcd.DeleteEntry({}, kRamdiskOptionsId);
      for (const char* old : kLpeOldDescriptions) (void)parts.bcd.DeleteAllByDescription({}, old);
    }
    // The default goes back only to an entry that still exists: a default naming a deleted
    // entry would leave the boot manager without a valid default.
    if (!previous.empty() && parts.bcd.EntryExists({}, previous))
      (void)parts.bcd.SetDefault({}, previous);
  } else if (boot) {
    if (auto files = OpenLocalPEVolume(*boot); files && (*files)->Exists("boot.ini")) {
      if (auto bytes = (*files)->GetBytes("boot.ini")) {
        IniDocument ini = IniDocument::Parse(*bytes);
        if (work) ini.DeleteKey("operating systems", "C:\\" + loader);
        if (!previous.empty() && ini.HasKey("operating systems", previous))
          ini.Set("boot loader", "default", previous);
        (void)(*files)->SetAttributes("boot.ini", 0);
        (void)(*files)->PutBytes("boot.ini", ini.Serialize());
        (void)(*files)->SetAttributes("boot.ini", 0x07);
      }
      (void)(*files)->Release();
    }
  }
  // 7. The boot sectors go back from the copy the install took, byte for byte; without one the
  // installer puts back the record it kept.
  if (parts.grub.IsMbrInstalled()) {
    const std::string copy = LocalPEBackupPath(parts.manager.TaskFile, kLpeSectorCopy);
    if (parts.grub.RestoreMbr(parts.disks.BootDiskNumber(), copy) && !copy.empty())
      (void)platform::RemoveFile(copy);
  }
  parts.manager.ForgetState();
  return true;
}

}  // namespace vk
