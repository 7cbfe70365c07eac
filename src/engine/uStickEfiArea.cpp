// Phase E of a stick build: the EFI partition. The UEFI boot files of "Boot.7z" with the boot
// stores for the PE images present, the images themselves and the marker file "EFI\IEFI.EFI" go
// to partition index 1 through the disk inventory's CopyToStickPartition (its volume access, the
// partition tool as the fallback). docs/stick-layout.md shows the partition's tree.
#include <cstdio>
#include <string>

#include "app/uAppConfig.h"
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

std::string WithMaker(const char* format) {
  char text[160];
  std::snprintf(text, sizeof text, format, kTextStickMaker);
  return text;
}

// The values both loader entries of a store get; `graphics` is the one that differs between them.
void SetLoaderValues(TBCDEditClass& bcd, const std::string& store, const std::string& id, bool x86,
                     const std::pair<const char*, const char*>& graphics) {
  const std::string ramdisk = std::string("ramdisk=[boot]\\boot\\") +
                              (x86 ? "8PE32.wim" : "10PE64.wim") + "," + kRamdiskOptions;
  (void)bcd.SetValue(store, id, "device", ramdisk);
  (void)bcd.SetValue(store, id, "osdevice", ramdisk);
  (void)bcd.SetValue(store, id, "path", "\\windows\\system32\\boot\\winload.efi");
  (void)bcd.SetValue(store, id, "systemroot", "\\windows");
  if (x86)
    (void)bcd.DeleteValue(store, id, "locale");
  else
    (void)bcd.SetValue(store, id, "locale", "zh-CN");
  (void)bcd.SetValue(store, id, graphics.first, graphics.second);
  (void)bcd.SetValue(store, id, "nx", "OptIn");
  (void)bcd.SetValue(store, id, "pae", "ForceEnable");
  (void)bcd.SetValue(store, id, "detecthal", "Yes");
  (void)bcd.SetValue(store, id, "winpe", "Yes");
}

}  // namespace

bool TStickWriter::WriteEfiPartition() {
  const int disk = Disk();
  // The layout as it is now; the EFI partition's label and size come from its volume.
  (void)parts_.partitions.ReadDisk(disk);
  // Only a partition behind the data partition counts: on a stick without an EFI partition the
  // inventory's last resort would name the FAT32 data partition itself, and the UEFI files must
  // never land there as if it were the EFI partition.
  const std::optional<TPartitionInfo> efi = parts_.disks.FindEfiPartition(disk);
  const uint64_t size = parts_.disks.GetEfiSize(disk).value_or(0);
  if (!efi || efi->Index < kEfiIndex || size * 100 < parts_.sizes.EFISize * kMiB * 98) return true;
  task_.ReportProgress(kTextStickWritingEfi, 70, 90000, 100);
  const std::string& work = Work();
  const std::string& pe = parts_.config.PEDir;
  (void)parts_.config.ClearTempDir();
  if (!parts_.sevenZip.ExtractBoot()) return true;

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
    if (!placed) EditEfiStore(s.x86, store);
    if (!task_.WaitDiskReady()) return false;
  }

  auto fail = [&](const char* text) {
    task_.SetLastError(text);
    (void)parts_.config.ClearTempDir();
    return false;
  };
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
  (void)parts_.config.ClearTempDir();
  return true;
}

void TStickWriter::EditEfiStore(bool x86, const std::string& store) {
  TBCDEditClass& bcd = parts_.bcdEdit;
  const char* version = x86 ? "Windows 8 PE x86" : "Windows 10 PE x64";
  const std::string first = std::string(" [1] %s ") + version;
  const std::string second = std::string(" [2] %s ") + version + " (1024x768)";
  // The entry copied from the store's template, with the full graphics mode.
  Result<std::string> id =
      bcd.CopyEntry(store, x86 ? kTemplate32 : kTemplate64, WithMaker(first.c_str()));
  if (id) {
    SetLoaderValues(bcd, store, *id, x86, {"GraphicsForceHighestMode", "Yes"});
    (void)bcd.AddToDisplayOrder(store, *id);
    if (!x86) (void)bcd.SetDefault(store, *id);
  }
  // A second loader entry with a fixed resolution for screens the full mode does not suit.
  Result<std::string> low = bcd.CreateEntry(store, "", "OSLOADER", WithMaker(second.c_str()));
  if (low) {
    SetLoaderValues(bcd, store, *low, x86, {"GraphicsResolution", "1024x768"});
    (void)bcd.AddToDisplayOrder(store, *low);
  }
  if (x86) {
    (void)bcd.DeleteEntry(store, kTemplate32);
  } else {
    (void)bcd.DeleteEntry(store, kTemplate64);
    (void)bcd.DeleteEntry(store, kPETemplateEntryId);
  }
  (void)bcd.SetValue(store, "{bootmgr}", "nointegritychecks", "Yes");
}

}  // namespace vk
