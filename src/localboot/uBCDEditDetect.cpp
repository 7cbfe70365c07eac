// TBCDEditClass: the detection of the system's BCD store, the boot disk it names, and the state
// of the program's PE entry (docs/bcd-adapter.md).
#include <memory>
#include <vector>

#include "app/uAppConfig.h"
#include "app/uEnvFunctions.h"
#include "app/uFileFunctions.h"
#include "app/uIniAccess.h"
#include "app/uIniFile.h"
#include "disk/uDiskManager.h"
#include "disk/uPartitionManager.h"
#include "disk/uVolumeAccess.h"
#include "localboot/uBCDEditClass.h"
#include "localboot/uBCDEditOutput.h"
#include "platform/DiskSandbox.h"
#include "platform/FileSystem.h"
#include "platform/PhysicalDisk.h"
#include "platform/Registry.h"
#include "platform/Strings.h"
#include "platform/SystemInfo.h"

namespace vk {

namespace {

constexpr const char* kTaskSection = "Velkaro";
constexpr const char* kTaskDefaultKey = "Default";

// Gives the boot partition a place in the file namespace for as long as it lives, through the
// disk inventory, and takes a temporary one away again.
class BootPartitionMount {
 public:
  explicit BootPartitionMount(TDiskManager& disks) : disks_(disks) {
    auto path = disks_.MountBootPartition(true);
    if (path && !path->empty()) root_ = IncludeTrailingDelimiter(*path);
  }
  ~BootPartitionMount() {
    IgnoreFailure(disks_.MountBootPartition(false),
                  "a temporary place that stays is taken away later");
  }
  BootPartitionMount(const BootPartitionMount&) = delete;
  BootPartitionMount& operator=(const BootPartitionMount&) = delete;

  // The store at `relative` (with '\' between folders) on the partition; "" when the partition
  // has no path, in which case the system store is that partition's store: the system's tool and
  // the program's own tool both edit the store of the partition the system boots from.
  std::string Store(const std::string& relative) const {
    if (root_.empty()) return {};
    return root_ + ReplaceAll(relative, "\\", std::string(1, platform::PathDelim()));
  }

 private:
  TDiskManager& disks_;
  std::string root_;
};

// The first sector of the partition's volume, read through the disk facility at its offset.
Result<std::string> ReadFirstSector(const TPartitionInfo& partition) {
  auto disk = platform::PhysicalDisk::Open(partition.DiskNumber, platform::DiskAccess::Read);
  if (!disk) return disk.error();
  std::string sector((*disk)->sectorSize(), '\0');
  if (Status read = (*disk)->Read(partition.Start, sector.data(), sector.size()); !read)
    return read.error();
  return sector;
}

// The root of the Windows drive as the boot.ini of the installed system names it ("C:\"). Where
// the program does not run on Windows, that system's drive is C: as the loader of the boot.ini
// keys sees it.
std::string WindowsDriveRoot() {
  const std::string windows = WindowsDir();
  if (windows.size() >= 2 && windows[1] == ':') return windows.substr(0, 2) + "\\";
  return "C:\\";
}

}  // namespace

bool TBCDEditClass::IsBcd() {
  std::lock_guard<std::mutex> lock(detectLock_);
  if (!Detected) {
    IsBcdSystem = DetectBcd();
    Detected = true;
  }
  return IsBcdSystem;
}

bool TBCDEditClass::DetectBcd() {
  if (DetectFromRegistry()) return true;
  return DetectFromBootPartition();
}

bool TBCDEditClass::DetectFromRegistry() {
  const platform::SystemFacts facts = platform::CurrentSystemFacts();
  // The registry describes the real machine; in the image-disk sandbox the machine is the
  // sandbox's system disk. Linux has no registry: the listing below answers "not available".
  if (facts.family != platform::OsFamily::Windows || facts.major < 6) return false;
  if (platform::SandboxVariableSet() || IsWinPE()) return false;
  auto keys = platform::RegSubKeys(platform::RegRoot::LocalMachine, "");
  if (!keys) return false;
  for (const std::string& key : *keys) {
    auto name = platform::RegReadString(platform::RegRoot::LocalMachine, key + "\\Description",
                                        "KeyName");
    if (!name || !EqualsNoCase(*name, key)) continue;
    // The loaded system store: the system's tool edits it without a store argument.
    ReadBootDisk({});
    return true;
  }
  return false;
}

bool TBCDEditClass::DetectFromBootPartition() {
  std::optional<TPartitionInfo> boot = disks_.FindBootPartition();
  if (!boot) return false;
  BootPartitionMount mounted(disks_);
  std::string store;
  if (boot->Style == psGpt) {
    store = mounted.Store("EFI\\Microsoft\\Boot\\BCD");
  } else {
    auto sector = ReadFirstSector(*boot);
    if (!sector || ToLowerAscii(*sector).find("bootmgr") == std::string::npos) return false;
    store = mounted.Store("Boot\\BCD");
    auto listing = Enumerate(store, false, false);
    if (!listing || BCDIdentifiers(ParseBCDEnumeration(*listing)).empty()) return false;
  }
  ReadBootDisk(store);
  return true;
}

void TBCDEditClass::ReadBootDisk(const std::string& store) {
  if (!BootMgrDevice.empty()) return;
  // A listing that cannot be read leaves the boot disk unknown, as a store without the device.
  BootMgrDevice = GetDevice(store, "{bootmgr}", false).value_or("");
  if (BootMgrDevice.empty()) return;
  for (const TDiskRef& disk : disks_.Disks()) {
    for (int i = 0; i < partitions_.Count(disk->Number); ++i) {
      const TPartitionInfo* p = partitions_.Item(disk->Number, i);
      if (!p) continue;
      const bool named = (!p->DriveLetter.empty() &&
                          EqualsNoCase(ExcludeTrailingDelimiter(p->DriveLetter), BootMgrDevice)) ||
                         (!p->DeviceName.empty() && EqualsNoCase(p->DeviceName, BootMgrDevice));
      if (named && p->IsBoot)
        disks_.MarkBootManagerDisk(disk->Number, static_cast<int32_t>(p->LayoutStyle));
    }
  }
  if (IsWinPE()) return;
  for (const TDiskRef& disk : disks_.Disks()) {
    if (!disk->HoldsSystem) continue;
    // The running system's loader tells the firmware it was started by.
    const std::string ext =
        ToLowerAscii(ExtractFileExt(GetPath(store, "{current}", false).value_or("")));
    if (ext == ".exe") disks_.MarkBootManagerDisk(disk->Number, psMbr);
    if (ext == ".efi") disks_.MarkBootManagerDisk(disk->Number, psGpt);
    break;
  }
}

uint8_t TBCDEditClass::LocalPEState(const std::string& store) {
  if (!IsBcd()) return BootIniState();

  auto plain = Enumerate(store, true, false);
  if (!plain) return lpsAbsent;
  const std::vector<TBCDLine> a = ParseBCDEnumeration(*plain);
  const std::string defaultEntry = BCDDefaultEntry(a);
  const std::vector<std::string> plainIds = BCDIdentifiers(a);
  std::optional<size_t> d;
  for (size_t i = 0; i < plainIds.size() && !defaultEntry.empty(); ++i) {
    if (EqualsNoCase(plainIds[i], defaultEntry)) {
      d = i;
      break;
    }
  }

  auto verbose = Enumerate(store, true, true);
  if (!verbose) return lpsAbsent;
  const std::vector<std::string> realIds = BCDIdentifiers(ParseBCDEnumeration(*verbose));
  bool options = false;
  std::optional<size_t> p;
  for (size_t i = 0; i < realIds.size(); ++i) {
    if (EqualsNoCase(realIds[i], kRamdiskOptionsId)) options = true;
    if (!p && EqualsNoCase(realIds[i], kPEEntryId)) p = i;
  }

  uint8_t state = lpsAbsent;
  if (options && p) {
    // The plain listing shows the default entry by its alias, as the default line names it.
    state = *p < plainIds.size() && EqualsNoCase(plainIds[*p], defaultEntry) ? lpsDefault
                                                                             : lpsPresent;
  }
  // The program's own entry is never the default to go back to: removal deletes it first and
  // would then make a deleted entry the default. That happens when the entry is the default but
  // its ramdisk options are gone (a half-removed install).
  if (d && state != lpsDefault && *d < realIds.size() && !EqualsNoCase(realIds[*d], kPEEntryId))
    RecordPreviousDefault(realIds[*d]);
  return state;
}

uint8_t TBCDEditClass::BootIniState() {
  std::optional<TPartitionInfo> boot = disks_.FindBootPartition();
  if (!boot) return lpsAbsent;
  // The boot partition's files: its letter or mount point, else the program's own FAT code at
  // its offset (image disks have no letters), else a temporary place. The boot-entry access
  // reaches the boot partition of the disk that holds the system, which ordinary access refuses.
  auto access = TVolumeAccess::Open(*boot, TVolumeNeed::vnFiles, TVolumeUse::vuBootEntry);
  if (!access) return lpsAbsent;
  auto text = (*access)->GetBytes("boot.ini");
  const IniDocument bootIni = IniDocument::Parse(text ? *text : std::string());
  const std::string entry = WindowsDriveRoot() + config_.GrubLoaderName;
  const std::string current = Trim(bootIni.Get("boot loader", "default").value_or(""));

  uint8_t state = lpsAbsent;
  if ((*access)->Exists(config_.GrubLoaderName) && bootIni.HasKey("operating systems", entry))
    state = EqualsNoCase(current, entry) ? lpsDefault : lpsPresent;
  // As on the BCD path, the program's own key is never recorded as the default to go back to.
  if (state != lpsDefault && !current.empty() && !EqualsNoCase(current, entry))
    RecordPreviousDefault(current);
  return state;
}

void TBCDEditClass::RecordPreviousDefault(const std::string& value) {
  // Before the data folder is known there is no task file; a relative path would land in
  // whatever folder the process happens to run in.
  const std::string file = PETaskFile();
  if (file.empty()) return;
  // The file is written only when the value differs from the one it holds.
  IgnoreFailure(WriteIniValue(file, kTaskSection, kTaskDefaultKey, IniValue::String(value)),
                "without the record, removal makes the running system's entry the default");
}

}  // namespace vk
