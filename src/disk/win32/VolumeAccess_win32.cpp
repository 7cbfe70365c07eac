// Volumes on Windows: drive letters, volume devices and extents, the system's FORMAT and CHKDSK.
// Image disks have no volume devices and no letters here: their FAT volumes are reached through
// the project's own FAT code, which the portable part chooses.
#include <windows.h>

#include <algorithm>
#include <cctype>

#include "fs/fat/FatVolume.h"
#include "disk/uVolumeCommands.h"
#include "disk/uVolumeSystem.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/PhysicalDisk.h"
#include "platform/Privilege.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "platform/Text.h"
#include "platform/VolumeExtents.h"
#include "platform/win32/WinText.h"

namespace vk::internal {

namespace {

namespace fat = bootmedia::fat;
using platform::win::LastWin32Error;
using platform::win::Widen;

bool IsImageDisk(int number) {
  auto disk = platform::DescribePhysicalDisk(number);
  return disk && disk->isImage;
}

bool Matches(const std::vector<platform::VolumeExtent>& extents, const TPartitionInfo& entry) {
  for (const platform::VolumeExtent& x : extents)
    if (static_cast<int>(x.disk) == entry.DiskNumber && x.start == entry.Start &&
        x.length == entry.Length)
      return true;
  return false;
}

bool IsFloppyRoot(const std::string& root) {
  const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(root.empty() ? 0 : root[0])));
  return c == 'A' || c == 'B';
}

// Critical-error boxes ("There is no disk in the drive") are switched off while a volume is asked.
class QuietErrors {
 public:
  QuietErrors() : old_(SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX)) {}
  ~QuietErrors() { SetErrorMode(old_); }
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;

 private:
  UINT old_;
};

// A temporary drive letter, defined for the volume device or the partition path, and removed
// with the same target.
class TemporaryLetter final : public TTemporaryPlace {
 public:
  TemporaryLetter(std::string letter, std::string target)
      : root_(letter + "\\"), letter_(std::move(letter)), target_(std::move(target)) {}
  // A release whose outcome matters is called before; a destructor has no one to tell.
  ~TemporaryLetter() override { (void)Release(); }
  const std::string& Root() const override { return root_; }
  const std::string& Device() const override { return target_; }
  Status Release() override {
    if (released_) return Status::Ok();
    released_ = true;
    return platform::RemoveDriveLetter(letter_, target_);
  }

 private:
  std::string root_, letter_, target_;
  bool released_ = false;
};

Result<uint32_t> RunSystemCommand(const std::string& commandLine) {
  // The system's own 64-bit tools must be started, not the 32-bit copies of SysWOW64.
  platform::Wow64RedirectionGuard redirection;
  auto run = platform::RunAndCapture(commandLine, platform::SystemDirectory(), 65536);
  if (!run) return run.error();
  return run->exitCode;
}

std::string DriveWithoutDelimiter(std::string drive) {
  while (!drive.empty() && (drive.back() == '\\' || drive.back() == '/')) drive.pop_back();
  return drive;
}

}  // namespace

std::string FindMountedRoot(const TPartitionInfo& entry) {
  if (IsImageDisk(entry.DiskNumber)) return {};
  for (const std::string& root : platform::ListDriveRoots()) {
    if (IsFloppyRoot(root)) continue;
    auto extents = platform::QueryVolumeExtents(root.substr(0, 2));
    if (extents && Matches(*extents, entry)) return root.substr(0, 2) + "\\";
  }
  return {};
}

Result<std::unique_ptr<TTemporaryPlace>> MakeTemporaryPlace(const TPartitionInfo& entry) {
  if (IsImageDisk(entry.DiskNumber))
    return MakeError(kErrNotSupported,
                     "a partition of an image disk cannot have a drive letter on this system");
  // The first letter from C to Z that no drive uses, or whose drive answers no size query.
  std::vector<std::string> roots = platform::ListDriveRoots();
  std::string letter;
  for (char c = 'C'; c <= 'Z' && letter.empty(); ++c) {
    const std::string root = std::string(1, c) + ":\\";
    const bool listed = std::any_of(roots.begin(), roots.end(),
                                    [&](const std::string& r) { return EqualsNoCase(r, root); });
    if (!listed || !platform::DriveReportsSize(root)) letter = root.substr(0, 2);
  }
  if (letter.empty()) return MakeError(kErrFileNotFound, "no drive letter is free");
  std::string device = entry.DeviceName;
  if (device.empty()) device = SystemVolumeDevice(entry.DiskNumber, entry.Start, entry.Length);
  std::vector<std::string> targets;
  if (!device.empty()) targets.push_back(device);
  if (entry.VolumeIndex > 0)
    targets.push_back("\\Device\\Harddisk" + std::to_string(entry.DiskNumber) + "\\Partition" +
                      std::to_string(entry.VolumeIndex));
  Error last = MakeError(kErrFileNotFound, "the partition has no volume device");
  for (const std::string& target : targets) {
    Status defined = platform::DefineDriveLetter(letter, target);
    if (defined)
      return std::unique_ptr<TTemporaryPlace>(std::make_unique<TemporaryLetter>(letter, target));
    last = defined.error();
  }
  return last;
}

std::string SystemVolumeDevice(int disk, uint64_t start, uint64_t length) {
  if (IsImageDisk(disk)) return {};
  TPartitionInfo where;
  where.DiskNumber = disk;
  where.Start = start;
  where.Length = length;
  for (int i = 1; i <= 255; ++i) {
    const std::string name = "HarddiskVolume" + std::to_string(i);
    auto extents = platform::QueryVolumeExtents("\\\\.\\" + name);
    if (!extents) {
      // No such volume: the numbers are given without gaps, so the search ends here.
      const uint32_t code = extents.error().code;
      if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_HANDLE)
        break;
      continue;
    }
    if (Matches(*extents, where)) return "\\Device\\" + name;
  }
  return {};
}

Result<TArrDiskExtent> SystemExtents(const std::string& path) {
  auto extents = platform::QueryVolumeExtents(path);
  if (!extents) return extents.error();
  TArrDiskExtent out;
  for (const platform::VolumeExtent& x : *extents) out.push_back({x.disk, x.start, x.length});
  return out;
}

Status SystemFormatDrive(const std::string& drive, const std::string& fileSystem,
                         const std::string& label) {
  auto code = RunSystemCommand(FormatCommandLine(drive, fileSystem, label));
  if (!code) return code.error();
  if (*code != 0)
    return MakeError(*code, "FORMAT " + DriveWithoutDelimiter(drive) + " failed with exit code " +
                                std::to_string(*code));
  return Status::Ok();
}

Status SystemFormatPartition(const TPartitionInfo& entry, const std::string& fileSystem,
                             const std::string& label) {
  // Real disks are formatted through a letter; only image disks come here.
  if (fileSystem != "FAT32")
    return MakeError(kErrNotSupported, "formatting a partition of an image disk as " + fileSystem +
                                           " is not available on this system");
  auto disk = platform::PhysicalDisk::Open(entry.DiskNumber, platform::DiskAccess::ReadWrite);
  if (!disk) return disk.error();
  fat::LayoutRequest request;
  request.type = fat::FatChoice::Fat32;
  request.hiddenSectors = static_cast<uint32_t>(entry.Start / 512);
  request.label = label.substr(0, 11);
  for (char& c : request.label) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto made = fat::FatVolume::Format(**disk, entry.Start, entry.Length, request);
  if (!made) return made.error();
  return (*disk)->Flush();
}

Status SystemLabelDrive(const std::string& drive, const std::string& label) {
  QuietErrors quiet;
  std::string root = DriveWithoutDelimiter(drive) + "\\";
  if (!SetVolumeLabelW(Widen(root).c_str(), Widen(label).c_str()))
    return LastWin32Error("setting the label of " + root);
  return Status::Ok();
}

Status SystemLabelPartition(const TPartitionInfo& entry, const std::string& label) {
  // Real disks are labelled through a letter; only image disks come here, whose FAT volumes the
  // project's own FAT code labels as the system would: in the OEM code page, upper-cased.
  auto disk = platform::PhysicalDisk::Open(entry.DiskNumber, platform::DiskAccess::ReadWrite);
  if (!disk) return disk.error();
  auto volume = fat::FatVolume::Open(**disk, entry.Start, entry.Length);
  if (!volume) return NotOnThisSystem("labelling a partition of an image disk that is not FAT");
  auto encoded = platform::Utf8ToCodePage(label, platform::OemCodePage());
  if (!encoded) return encoded.error();
  std::string bytes = *encoded;
  for (char& c : bytes)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (Status s = (*volume)->SetLabel(bytes); !s) return s;
  return (*disk)->Flush();
}

Status SystemCheckDrive(const std::string& drive) {
  const std::string target = DriveWithoutDelimiter(drive);
  auto code = RunSystemCommand(CheckCommandLine(drive));
  if (!code) return code.error();
  // 0: no errors; 1: errors were found and fixed. Both leave a sound file system.
  if (*code > 1)
    return MakeError(*code, "CHKDSK " + target + " failed with exit code " + std::to_string(*code));
  return Status::Ok();
}

Status SystemCheckPartition(const TPartitionInfo&) {
  return NotOnThisSystem("checking a partition of an image disk");
}

Result<TVolumeInformation> SystemVolumeInfo(const std::string& root) {
  QuietErrors quiet;
  wchar_t label[MAX_PATH + 1] = {};
  wchar_t fileSystem[MAX_PATH + 1] = {};
  DWORD serial = 0, maxName = 0, flags = 0;
  if (!GetVolumeInformationW(Widen(root).c_str(), label, MAX_PATH + 1, &serial, &maxName, &flags,
                             fileSystem, MAX_PATH + 1))
    return LastWin32Error("reading the volume information of " + root);
  TVolumeInformation info;
  info.Label = platform::win::Narrow(label);
  info.Serial = serial;
  info.FileSystem = platform::win::Narrow(fileSystem);
  return info;
}

Status SystemRemoveLetter(const TPartitionInfo& entry) {
  const std::string letter = entry.DriveLetter.substr(0, 2);
  if (letter.size() != 2 || letter[1] != ':')
    return MakeError(kErrInvalidParameter, "the partition has no drive letter");
  if (!entry.DeviceName.empty() && platform::RemoveDriveLetter(letter, entry.DeviceName))
    return Status::Ok();
  return platform::DefinePartitionLetter(entry.DiskNumber, entry.VolumeIndex, letter, false);
}

Result<platform::SpaceInfo> SystemSpace(const std::string& root) {
  QuietErrors quiet;
  return platform::QuerySpace(root);
}

bool ReadWithTemporaryLetters(const TPartitionInfo& entry) { return !IsImageDisk(entry.DiskNumber); }

int SystemCleanStale() { return 0; }

}  // namespace vk::internal
