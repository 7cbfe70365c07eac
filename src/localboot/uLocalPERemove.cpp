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

// Deletes the PE folder that FindPEFolder named. Ok when it is gone (or was never there).
Status DeletePEFolder(TPartitionManager& partitions, const std::string& folder) {
  if (folder.empty()) return Status::Ok();
  std::string rest;
  auto p = ResolvePEDevice(partitions, folder, &rest);
  if (!p) return Status::Ok();
  std::string inside = ReplaceAll(rest, "/", "\\");
  while (!inside.empty() && inside.front() == '\\') inside.erase(0, 1);
  while (!inside.empty() && inside.back() == '\\') inside.pop_back();
  if (inside.empty()) return Status::Ok();
  auto files = OpenLocalPEVolume(*p);
  if (!files) return files.error();
  if (!(*files)->Exists(inside)) return Status::Ok();
  std::vector<std::string> tree;
  CollectTree(**files, inside, tree);
  for (const std::string& path : tree)
    IgnoreFailure((*files)->SetAttributes(path, 0), "a file kept read-only fails the removal");
  Status removed = (*files)->RemovePath(inside);
  Status closed = (*files)->Release();
  return removed ? closed : removed;
}

// The default after the PE entry went: the entry that was the default before the install when it
// still exists, else, when the default names no entry that exists (deleting the default entry
// takes the default with it), the running system's own. The boot manager must never be left
// without a default it can start.
Status RestoreDefault(TBCDEditClass& bcd, const std::string& previous) {
  // A listing that cannot be read counts as no such entry: the system's own entry is the default
  // then, which is always there.
  if (!previous.empty() && bcd.EntryExists({}, previous).value_or(false))
    return bcd.SetDefault({}, previous);
  const std::string now = bcd.GetElement({}, "{bootmgr}", "default", true).value_or("");
  if (!now.empty() && bcd.EntryExists({}, now).value_or(false)) return Status::Ok();
  return bcd.SetDefault({}, "{current}");
}

}  // namespace

Status RemoveLocalPE(const TLocalPEParts& parts, bool removeFiles, bool inlineRun) {
  auto progress = [&](const char* text, int64_t from, uint32_t ms, int64_t to) {
    if (!inlineRun && parts.progress)
      parts.progress(texts::FormatText(text, {kLpeProductName}), from, ms, to);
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
    if (Status deleted = DeletePEFolder(parts.partitions, peFolder); !deleted) return deleted;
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
        // A loader file left behind starts nothing once its entry is gone, so a failure here
        // does not stop the removal of the entries.
        constexpr const char* kHarmless = "a loader file without its entry is never started";
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
          if (!(*files)->Exists(*it)) continue;
          IgnoreFailure((*files)->SetAttributes(*it, 0), kHarmless);
          if (auto inside = (*files)->List(*it)) {
            if (inside->empty()) IgnoreFailure((*files)->RemovePath(*it), kHarmless);
          } else {
            IgnoreFailure((*files)->RemovePath(*it), kHarmless);
          }
        }
        IgnoreFailure((*files)->Release(), kHarmless);
      }
    }
    if (bcd && Windows8OrLater()) {
      if (Status set = parts.bcd.SetValue({}, "{current}", "bootmenupolicy", "Standard"); !set)
        return set;
    }
  }
  // 5.
  progress(kLpeTextRemoveEntry, 50, 4000, 100);
  // 6.
  const std::string previous = Trim(parts.manager.PreviousDefault());
  if (bcd) {
    if (work) {
      // An entry that is not there is gone already; one that stays is a failure.
      for (const char* id : {kPEEntryId, kRamdiskOptionsId}) {
        if (!parts.bcd.EntryExists({}, id).value_or(false)) continue;
        if (Status deleted = parts.bcd.DeleteEntry({}, id); !deleted) return deleted;
      }
      for (const char* old : kLpeOldDescriptions)
        if (Status deleted = parts.bcd.DeleteAllByDescription({}, old); !deleted) return deleted;
    }
    if (Status restored = RestoreDefault(parts.bcd, previous); !restored) return restored;
  } else if (boot) {
    if (auto files = OpenLocalPEVolume(*boot); files && (*files)->Exists("boot.ini")) {
      if (auto bytes = (*files)->GetBytes("boot.ini")) {
        IniDocument ini = IniDocument::Parse(*bytes);
        if (work) ini.DeleteKey("operating systems", "C:\\" + loader);
        if (!previous.empty() && ini.HasKey("operating systems", previous))
          ini.Set("boot loader", "default", previous);
        IgnoreFailure((*files)->SetAttributes("boot.ini", 0), kReadOnlyFailsNextStep);
        if (Status written = (*files)->PutBytes("boot.ini", ini.Serialize()); !written)
          return written;
        IgnoreFailure((*files)->SetAttributes("boot.ini", 0x07),
                      "the file only stays visible and writable");
      }
      if (Status closed = (*files)->Release(); !closed) return closed;
    }
  }
  // 7. The boot sectors go back from the copy the install took, byte for byte; without one the
  // installer puts back the record it kept.
  if (parts.grub.IsMbrInstalled()) {
    const std::string copy = LocalPEBackupPath(parts.manager.TaskFile, kLpeSectorCopy);
    if (Status restored = parts.grub.RestoreMbr(parts.disks.BootDiskNumber(), copy); !restored)
      return restored;
    if (!copy.empty())
      IgnoreFailure(platform::RemoveFile(copy), "a stale copy is replaced by the next install's");
  }
  parts.manager.ForgetState();
  return Status::Ok();
}

}  // namespace vk
