// Phase E of a stick build: the EFI partition. The UEFI boot files of "Boot.7z" with the boot
// stores for the PE images present, the images themselves and the marker file "EFI\IEFI.EFI" go
// to partition index 1 through the disk inventory's CopyToStickPartition (its volume access, the
// partition tool as the fallback). docs/stick-layout.md shows the partition's tree.
#include <cstdio>
#include <span>
#include <string>

#include "app/uAppConfig.h"
#include "app/uAppTexts.h"
#include "disk/uDiskManager.h"
#include "disk/uPartitionManager.h"
#include "engine/uMakeStickTexts.h"
#include "engine/uStickFiles.h"
#include "engine/uStickWriter.h"
#include "engine/uTaskThread.h"
#include "localboot/uBCDEditClass.h"
#include "platform/FileSystem.h"
#include "tooling/uSevenZipClass.h"

namespace vk {

namespace {

constexpr int kEfiIndex = 1;  // the EFI partition is the second partition of a finished stick
constexpr uint64_t kMiB = 1024 * 1024;

// The template entries of the two stores and the entry the 64-bit store drops as well.
constexpr const char* kTemplate64 = "{E2F00EF7-AF5F-48D4-99A2-7B1C6F57E63D}";
constexpr const char* kTemplate32 = "{b1ba189b-4283-4807-b257-e1a3ade3d243}";
constexpr const char* kRamdiskOptions = "{AE5534E0-A924-466C-36B8-758539A3EE3A}";

// The values both loader entries of a store get; `graphics` is the one that differs between them.
// The first edit that fails ends the entry's editing with its text.
Status SetLoaderValues(TBCDEditClass& bcd, const std::string& store, const std::string& id,
                       bool x86, const std::pair<const char*, const char*>& graphics) {
  const std::string ramdisk = std::string("ramdisk=[boot]\\boot\\") +
                              (x86 ? "8PE32.wim" : "10PE64.wim") + "," + kRamdiskOptions;
  const std::pair<const char*, std::string> before[] = {
      {"device", ramdisk},
      {"osdevice", ramdisk},
      {"path", "\\windows\\system32\\boot\\winload.efi"},
      {"systemroot", "\\windows"},
  };
  for (const auto& [element, value] : before)
    if (Status set = bcd.SetValue(store, id, element, value); !set) return set;
  if (x86) {
    IgnoreFailure(bcd.DeleteValue(store, id, "locale"),
                  "an entry without a locale is what the 32-bit store needs");
  } else if (Status set = bcd.SetValue(store, id, "locale", "zh-CN"); !set) {
    return set;
  }
  const std::pair<const char*, const char*> after[] = {
      graphics, {"nx", "OptIn"}, {"pae", "ForceEnable"}, {"detecthal", "Yes"}, {"winpe", "Yes"}};
  for (const auto& [element, value] : after)
    if (Status set = bcd.SetValue(store, id, element, value); !set) return set;
  return Status::Ok();
}

}  // namespace

bool TStickWriter::WriteEfiPartition() {
  const int disk = Disk();
  // The layout as it is now; the EFI partition's label and size come from its volume.
  IgnoreFailure(parts_.partitions.ReadDisk(disk),
                "the inventory keeps the layout the partitioning phase read");
  // Only a partition behind the data partition counts: on a stick without an EFI partition the
  // inventory's last resort would name the FAT32 data partition itself, and the UEFI files must
  // never land there as if it were the EFI partition.
  const std::optional<TPartitionInfo> efi = parts_.disks.FindEfiPartition(disk);
  const uint64_t size = parts_.disks.GetEfiSize(disk).value_or(0);
  if (!efi || efi->Index < kEfiIndex || size * 100 < parts_.sizes.EFISize * kMiB * 98) return true;
  task_.ReportProgress(kTextStickWritingEfi, 70, 90000, 100);
  const std::string& work = Work();
  const std::string& pe = parts_.config.PEDir;
  auto fail = [&](const std::string& text) {
    task_.SetLastError(text);
    IgnoreFailure(parts_.config.ClearTempDir(),
                  "the next task's clearing of the work folder tries again");
    return false;
  };
  IgnoreFailure(parts_.config.ClearTempDir(),
                "the archive's files overwrite what is left of an earlier task");
  // Without the boot files the EFI partition would stay empty on a stick whose build reports
  // success; the build ends here with the reason instead of going on to the data partition.
  if (Status unpacked = parts_.sevenZip.ExtractBoot(); !unpacked)
    return fail(std::string(kTextStickUefiFilesFailed) + "\r\n" + unpacked.error().text);

  const bool has64 = platform::FileExists(pe + "10PE64.wim");
  const bool has32 = platform::FileExists(pe + "8PE32.wim");
  const std::string boot = InFolder(work, "UEFI\\efi\\microsoft\\boot");
  // 1. and 2. The prepared store of each image, else the store of the boot set edited.
  const struct {
    bool present;
    const char* prepared;
    const char* name;
    bool x86;
  } stores[] = {{has64, "EFI_10PEx64", "BCD", false}, {has32, "EFI_8PEx86", "B32", true}};
  for (const auto& s : stores) {
    if (!s.present) continue;
    const std::string store = InFolder(boot, s.name);
    Status placed = platform::CreateDirs(boot);
    if (placed)
      placed =
          platform::CopyOneFile(InFolder(work, std::string("BCD\\") + s.prepared), store, true);
    if (!placed) {
      if (Status edited = EditEfiStore(s.x86, store); !edited)
        return fail(std::string(kTextStickUefiFilesFailed) + "\r\n" + edited.error().text);
    }
    if (!task_.WaitDiskReady()) return false;
  }

  // 3.
  const std::string uefi = InFolder(work, "UEFI");
  if (platform::DirExists(uefi)) {
    const Status copied = parts_.disks.CopyToStickPartition(
        disk, kEfiIndex, uefi + platform::PathDelim() + "*", "", 60000);
    RecordTree(kEfiIndex, uefi, "");
    if (!copied) return fail(kTextStickUefiFilesFailed);
  }
  // 4. and 5.
  const struct {
    bool present;
    const char* wim;
    const char* failed;
  } images[] = {{has64, "10PE64.wim", kTextStick10PEFailed},
                {has32, "8PE32.wim", kTextStick8PEFailed}};
  for (const auto& image : images) {
    if (!image.present) continue;
    const std::string target = std::string("boot\\") + image.wim;
    const Status copied =
        parts_.disks.CopyToStickPartition(disk, kEfiIndex, pe + image.wim, target, 480000);
    Record(TWrittenFile::Partition, kEfiIndex, target, pe + image.wim);
    if (!copied) return fail(image.failed);
  }
  // 6. The empty marker by which the upgrade and the boot menu know a stick with UEFI files.
  {
    auto folder = platform::TempFolder::Create("velkaro-iefi");
    Result<std::string> fresh = folder ? platform::CreateUniqueFile(folder->path(), "iefi")
                                       : Result<std::string>(folder.error());
    const std::string mark = folder ? folder->path() + "IEFI.EFI" : std::string();
    Status made = fresh ? platform::RenamePath(*fresh, mark) : Status(fresh.error());
    if (made)
      made = parts_.disks.CopyToStickPartition(disk, kEfiIndex, mark, "EFI\\IEFI.EFI", 30000);
    if (!mark.empty()) Record(TWrittenFile::Partition, kEfiIndex, "EFI\\IEFI.EFI", mark);
    if (!made) return fail(kTextStickEfiMarkFailed);
  }
  // 7.
  IgnoreFailure(parts_.config.ClearTempDir(),
                "the files are on the stick; the next task's clearing tries again");
  return true;
}

Status TStickWriter::EditEfiStore(bool x86, const std::string& store) {
  TBCDEditClass& bcd = parts_.bcdEdit;
  const char* version = x86 ? "Windows 8 PE x86" : "Windows 10 PE x64";
  const std::string first = std::string(" [1] %s ") + version;
  const std::string second = std::string(" [2] %s ") + version + " (1024x768)";
  // The entry copied from the store's template, with the full graphics mode.
  Result<std::string> id = bcd.CopyEntry(store, x86 ? kTemplate32 : kTemplate64,
                                         texts::FormatText(first, kTextStickMaker));
  if (!id) return id.error();
  if (Status set = SetLoaderValues(bcd, store, *id, x86, {"GraphicsForceHighestMode", "Yes"});
      !set)
    return set;
  if (Status added = bcd.AddToDisplayOrder(store, *id); !added) return added;
  if (!x86)
    if (Status set = bcd.SetDefault(store, *id); !set) return set;
  // A second loader entry with a fixed resolution for screens the full mode does not suit.
  Result<std::string> low =
      bcd.CreateEntry(store, "", "OSLOADER", texts::FormatText(second, kTextStickMaker));
  if (!low) return low.error();
  if (Status set = SetLoaderValues(bcd, store, *low, x86, {"GraphicsResolution", "1024x768"}); !set)
    return set;
  if (Status added = bcd.AddToDisplayOrder(store, *low); !added) return added;
  // The templates are gone from a store once its entries are made; one that is not there any more
  // is gone already.
  const char* const templates64[] = {kTemplate64, kPETemplateEntryId};
  const char* const templates32[] = {kTemplate32};
  for (const char* templ : x86 ? std::span<const char* const>(templates32)
                               : std::span<const char* const>(templates64))
    IgnoreFailure(bcd.DeleteEntry(store, templ), "a template not in the store is gone already");
  return bcd.SetValue(store, "{bootmgr}", "nointegritychecks", "Yes");
}

}  // namespace vk
