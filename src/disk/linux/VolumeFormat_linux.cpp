// Formatting, labelling and checking volumes on Linux: mkfs.fat, mkfs.exfat and mkfs.ntfs make
// the file systems, exfatlabel and ntfslabel (FAT: the own FAT code) name them, fsck.fat, fsck.exfat and
// ntfsfix check them, always on the partition's own device (a
// loop device limited to the partition for image disks), never with an offset into a larger
// device: mkfs.fat would then choose the cluster size from the whole device's size and could
// make a FAT32 that readers take for FAT16. FAT32 without root rights is made by the project's
// own FAT writer.
#include <unistd.h>

#include "fs/fat/FatVolume.h"
#include "disk/linux/LinuxVolumes.h"
#include "disk/uVolumeSystem.h"
#include "platform/MountTable.h"
#include "disk/uMbrEditor.h"
#include "platform/PhysicalDisk.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "platform/Text.h"

namespace vk::internal {

using namespace linuxvol;

namespace {

namespace fat = bootmedia::fat;

struct Tool {
  std::string program;  // full path, empty when missing
  std::string name;
  std::string package;
};

Tool FindTool(const std::string& name, const std::string& package) {
  for (const char* dir : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/", "/usr/local/sbin/"})
    if (::access((std::string(dir) + name).c_str(), X_OK) == 0)
      return {std::string(dir) + name, name, package};
  return {"", name, package};
}

Error MissingTool(const Tool& tool) {
  return MakeError(kErrFileNotFound, tool.name + " is not installed (package " + tool.package + ")");
}

struct ToolRun {
  uint32_t exitCode = 0;
  std::string output;
};

Result<ToolRun> Run(const Tool& tool, std::vector<std::string> args) {
  args.insert(args.begin(), tool.program);
  auto run = platform::RunAndCapture(platform::JoinCommandLine(args), "", 65536);
  if (!run) return run.error();
  return ToolRun{run->exitCode, Trim(run->bytes)};
}

// Cuts a label to what the file system stores (bytes for FAT, characters otherwise).
std::string LabelFor(const std::string& fileSystem, const std::string& label) {
  size_t limit = fileSystem == "NTFS" ? 32 : 11;
  std::string out;
  size_t count = 0;
  for (size_t i = 0; i < label.size() && count < limit;) {
    size_t start = i;
    NextCodePoint(label, i);
    if (fileSystem == "FAT32" && (i > 11 || static_cast<unsigned char>(label[start]) >= 0x80)) break;
    out.append(label, start, i - start);
    ++count;
  }
  return fileSystem == "FAT32" ? ToUpperAscii(out) : out;
}

// Every mount of the partition goes first, as the Windows command's /X does.
Status UnmountAll(const TPartitionInfo& entry) {
  const std::string device = ExistingDeviceOf(entry);
  if (device.empty()) return Status::Ok();
  auto mounts = platform::MountsOfDevice(device);
  if (!mounts) return mounts.error();
  for (auto it = mounts->rbegin(); it != mounts->rend(); ++it)
    if (Status s = Unmount(it->mountPoint); !s) return s;
  return Status::Ok();
}

Status Refuse(const TPartitionInfo& entry) {
  auto disk = DiskOf(entry);
  if (!disk) return disk.error();
  if (disk->holdsSystem || disk->holdsProgram)
    return MakeError(kErrAccessDenied, "disk " + std::to_string(entry.DiskNumber) +
                                           " holds the running system or program");
  return Status::Ok();
}

// An image disk is held for writing while a tool works on it through a loop device, so that no
// other writer of this program changes it meanwhile. Real disks are not opened (the tool opens
// the partition device itself, exclusively where it wants).
Result<std::unique_ptr<platform::PhysicalDisk>> HoldImage(const platform::DiskDescription& disk,
                                                          const TPartitionInfo& entry) {
  if (!disk.isImage) return std::unique_ptr<platform::PhysicalDisk>();
  return platform::PhysicalDisk::Open(entry.DiskNumber, platform::DiskAccess::ReadWrite);
}

// FAT32 by the project's own writer, where no loop device can be had.
Status OwnFat32(const TPartitionInfo& entry, const std::string& label) {
  auto disk = platform::PhysicalDisk::Open(entry.DiskNumber, platform::DiskAccess::ReadWrite);
  if (!disk) return disk.error();
  fat::LayoutRequest request;
  request.type = fat::FatChoice::Fat32;
  request.hiddenSectors = static_cast<uint32_t>(entry.Start / 512);
  request.label = label;
  auto made = fat::FatVolume::Format(**disk, entry.Start, entry.Length, request);
  if (!made) return made.error();
  return (*disk)->Flush();
}

// Windows' format gives an MBR partition the type of the file system it has just made; mkfs
// leaves the table alone, and a stick whose exFAT or NTFS partition still says FAT32 (0x0C)
// confuses the systems that trust the type. So the type follows the new file system here: FAT32
// 0x0C, exFAT and NTFS 0x07, each in its hidden form (0x1C, 0x17) when the partition was hidden.
// Partitions that have no type byte of their own in the MBR (GPT, logical ones) are left alone.
bool HiddenType(uint8_t type) {
  switch (type) {
    case 0x11: case 0x14: case 0x16: case 0x17: case 0x1B: case 0x1C: case 0x1E:
      return true;
    default:
      return false;
  }
}

Status MatchPartitionType(const TPartitionInfo& entry, const std::string& fileSystem) {
  if (entry.Style != psMbr || entry.Index < 0) return Status::Ok();
  auto disk = platform::PhysicalDisk::Open(entry.DiskNumber, platform::DiskAccess::ReadWrite);
  if (!disk) return disk.error();
  auto part = PrimaryPartition(**disk, entry.Index + 1);
  if (!part || part->StartLba * 512 != entry.Start) return Status::Ok();
  const bool hidden = HiddenType(part->Type);
  const uint8_t type = fileSystem == "FAT32" ? (hidden ? 0x1C : 0x0C) : (hidden ? 0x17 : 0x07);
  if (part->Type == type) return Status::Ok();
  if (Status s = SetPrimaryType(**disk, *part, type); !s) return s;
  return (*disk)->Flush();
}

// The partition that a mount point or device stands for.
Result<TPartitionInfo> PartitionOfDrive(const std::string& drive) {
  auto extents = SystemExtents(drive);
  if (!extents) return extents.error();
  if (extents->size() != 1) return MakeError(kErrNotSupported, drive + " spans several disks");
  TPartitionInfo entry;
  entry.DiskNumber = static_cast<int32_t>(extents->front().DiskNumber);
  entry.Start = extents->front().StartingOffset;
  entry.Length = extents->front().ExtentLength;
  return entry;
}

}  // namespace

Status SystemFormatPartition(const TPartitionInfo& entry, const std::string& fileSystem,
                             const std::string& label) {
  if (Status s = Refuse(entry); !s) return s;
  const std::string cleanLabel = LabelFor(fileSystem, label);
  Tool tool;
  std::vector<std::string> args;
  const std::string startSector = std::to_string(entry.Start / 512);
  if (fileSystem == "FAT32") {
    tool = FindTool("mkfs.fat", "dosfstools");
    args = {"-F", "32", "-h", startSector};
    if (!cleanLabel.empty()) args.insert(args.end(), {"-n", cleanLabel});
  } else if (EqualsNoCase(fileSystem, "ExFat")) {
    tool = FindTool("mkfs.exfat", "exfatprogs");
    if (!cleanLabel.empty()) args = {"-L", cleanLabel};
  } else if (fileSystem == "NTFS") {
    tool = FindTool("mkfs.ntfs", "ntfs-3g");
    // --force: a loop device looks like a whole disk to mkfs.ntfs, which would otherwise refuse.
    args = {"--fast", "--force", "-p", startSector, "-H", "255", "-S", "63"};
    if (!cleanLabel.empty()) args.insert(args.end(), {"-L", cleanLabel});
  } else {
    return MakeError(kErrInvalidParameter, "unknown file system " + fileSystem);
  }

  auto disk = DiskOf(entry);
  if (!disk) return disk.error();
  const bool canLoop = IsRoot();
  if (fileSystem == "FAT32" && (tool.program.empty() || (disk->isImage && !canLoop))) {
    if (Status s = OwnFat32(entry, cleanLabel); !s) return s;
    return MatchPartitionType(entry, fileSystem);
  }
  if (tool.program.empty()) return MissingTool(tool);
  if (disk->isImage && !canLoop)
    return MakeError(kErrAccessDenied, "formatting a partition of an image disk as " + fileSystem +
                                           " needs root rights for a loop device");

  if (Status s = UnmountAll(entry); !s) return s;
  auto lock = HoldImage(*disk, entry);
  if (!lock) return lock.error();
  std::unique_ptr<LoopDevice> loop;
  auto device = DeviceFor(entry, loop);
  if (!device) return device.error();
  args.push_back(*device);
  auto run = Run(tool, args);
  if (!run) return run.error();
  if (run->exitCode != 0)
    return MakeError(tool.name + " failed (" + std::to_string(run->exitCode) + "): " + run->output);
  if (loop) {
    if (Status s = loop->Detach(); !s) return s;
  }
  // The image is released first: the table is written through a disk handle of its own.
  lock->reset();
  return MatchPartitionType(entry, fileSystem);
}

Status SystemFormatDrive(const std::string& drive, const std::string& fileSystem,
                         const std::string& label) {
  auto entry = PartitionOfDrive(drive);
  if (!entry) return entry.error();
  return SystemFormatPartition(*entry, fileSystem, label);
}

Status SystemCheckPartition(const TPartitionInfo& entry) {
  if (Status s = Refuse(entry); !s) return s;
  auto disk = DiskOf(entry);
  if (!disk) return disk.error();
  if (disk->isImage && !IsRoot())
    return MakeError(kErrAccessDenied,
                     "checking a partition of an image disk needs root rights for a loop device");
  if (Status s = UnmountAll(entry); !s) return s;
  auto lock = HoldImage(*disk, entry);
  if (!lock) return lock.error();
  std::unique_ptr<LoopDevice> loop;
  auto device = DeviceFor(entry, loop);
  if (!device) return device.error();
  const std::string fs = FileSystemOnDevice(*device);

  Tool tool;
  std::vector<std::string> repair, verify;
  if (fs == "FAT" || fs == "FAT32") {
    tool = FindTool("fsck.fat", "dosfstools");
    repair = {"-a", "-w", *device};
    verify = {"-n", *device};
  } else if (fs == "exFAT") {
    tool = FindTool("fsck.exfat", "exfatprogs");
    repair = {"-y", *device};
    verify = {"-n", *device};
  } else if (fs == "NTFS") {
    tool = FindTool("ntfsfix", "ntfs-3g");
    repair = {*device};
    verify = {"-n", *device};
  } else {
    return MakeError(kErrNotSupported, "the partition holds no file system this program can check");
  }
  if (tool.program.empty()) return MissingTool(tool);
  auto fixed = Run(tool, repair);
  if (!fixed) return fixed.error();
  // Exit code 1 of the FAT and exFAT checkers means "errors found and corrected": the check
  // counts when a second, read-only run then finds the file system clean.
  if (fixed->exitCode != 0) {
    auto again = Run(tool, verify);
    if (!again) return again.error();
    if (again->exitCode != 0)
      return MakeError(tool.name + " could not repair the file system (" +
                       std::to_string(fixed->exitCode) + "): " + fixed->output);
  }
  if (loop) return loop->Detach();
  return Status::Ok();
}

// FAT keeps its label in the OEM code page of the system that reads it. Linux has none; the
// sticks are read by Chinese Windows, whose OEM code page is 936. dosfstools' fatlabel knows only
// single-byte code pages, so the project's own FAT code writes the label, as it does on Windows
// image disks.
constexpr uint32_t kFatLabelCodePage = 936;

Status LabelFat(const TPartitionInfo& entry, const std::string& label) {
  auto encoded = platform::Utf8ToCodePage(label, kFatLabelCodePage);
  if (!encoded) return encoded.error();
  std::string bytes = ToUpperAscii(*encoded);
  if (bytes.size() > 11)
    return MakeError(kErrInvalidParameter, "the label \"" + label + "\" is longer than FAT holds");
  auto disk = platform::PhysicalDisk::Open(entry.DiskNumber, platform::DiskAccess::ReadWrite);
  if (!disk) return disk.error();
  auto volume = fat::FatVolume::Open(**disk, entry.Start, entry.Length);
  if (!volume) return volume.error();
  if (Status s = (*volume)->SetLabel(bytes); !s) return s;
  return (*disk)->Flush();
}

Status SystemLabelPartition(const TPartitionInfo& entry, const std::string& label) {
  if (Status s = Refuse(entry); !s) return s;
  auto disk = DiskOf(entry);
  if (!disk) return disk.error();
  // The label is written into the file system's own structures: nothing may have it mounted.
  if (Status s = UnmountAll(entry); !s) return s;
  {
    auto probe = platform::PhysicalDisk::Open(entry.DiskNumber, platform::DiskAccess::Read);
    if (probe && fat::FatVolume::Open(**probe, entry.Start, entry.Length)) {
      probe->reset();
      return LabelFat(entry, label);
    }
  }
  if (disk->isImage && !IsRoot())
    return MakeError(kErrAccessDenied,
                     "labelling a partition of an image disk needs root rights for a loop device");
  auto lock = HoldImage(*disk, entry);
  if (!lock) return lock.error();
  std::unique_ptr<LoopDevice> loop;
  auto device = DeviceFor(entry, loop);
  if (!device) return device.error();
  const std::string fs = FileSystemOnDevice(*device);
  Tool tool;
  if (fs == "exFAT") {
    tool = FindTool("exfatlabel", "exfatprogs");
  } else if (fs == "NTFS") {
    tool = FindTool("ntfslabel", "ntfs-3g");
  } else {
    return MakeError(kErrNotSupported, "the partition holds no file system this program can label");
  }
  if (tool.program.empty()) return MissingTool(tool);
  auto run = Run(tool, {*device, label});
  if (!run) return run.error();
  if (run->exitCode != 0)
    return MakeError(tool.name + " failed (" + std::to_string(run->exitCode) + "): " + run->output);
  if (loop) return loop->Detach();
  return Status::Ok();
}

Status SystemLabelDrive(const std::string& drive, const std::string& label) {
  auto entry = PartitionOfDrive(drive);
  if (!entry) return entry.error();
  return SystemLabelPartition(*entry, label);
}

Status SystemCheckDrive(const std::string& drive) {
  auto entry = PartitionOfDrive(drive);
  if (!entry) return entry.error();
  return SystemCheckPartition(*entry);
}

}  // namespace vk::internal
