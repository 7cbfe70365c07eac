/*
 * Lets image files stand in for physical disks, as an environment variable lists them.
 * ParseSandbox turns the text into numbered entries without looking at the files, and
 * ActiveSandbox parses the variable anew on each call. A missing image shows up only when an entry
 * is described, which OpenSandboxDisk does before it opens the file.
 */
#include "DiskSandbox.h"

#include "FileSystem.h"
#include "Process.h"
#include "RawFile.h"
#include "Strings.h"
#include "internal/RawFileDisk.h"

namespace vk::platform {

// An entry reads path|class|names, where class and names may be left out. One bad entry fails the
// whole list.
Result<std::vector<SandboxDisk>> ParseSandbox(const std::string& definition) {
  std::vector<SandboxDisk> disks;
  for (const std::string& rawEntry : Split(definition, ';')) {
    std::string entry = Trim(rawEntry);
    // Blank entries (a trailing ';') take no number: the list is numbered as it reads.
    if (entry.empty()) continue;
    std::vector<std::string> fields = Split(entry, '|');
    if (fields.size() > 3)
      return MakeError(kErrInvalidParameter, "disk sandbox entry has too many fields: " + entry);
    SandboxDisk disk;
    disk.number = static_cast<int>(disks.size());
    disk.path = Trim(fields[0]);
    if (disk.path.empty())
      return MakeError(kErrInvalidParameter, "disk sandbox entry without a path: " + entry);
    if (fields.size() >= 2) {
      std::string cls = Trim(fields[1]);
      if (EqualsNoCase(cls, "removable")) {
        disk.removable = true;
      } else if (EqualsNoCase(cls, "fixed")) {
        disk.removable = false;
      } else if (EqualsNoCase(cls, "system")) {
        disk.removable = false;
        disk.holdsSystem = true;
      } else {
        return MakeError(kErrInvalidParameter,
                         "disk sandbox class must be removable, fixed or system: " + entry);
      }
    }
    if (fields.size() == 3) {
      std::string names = Trim(fields[2]);
      // The first blank ends the vendor: "Foo Stick 16" gives vendor "Foo" and product "Stick 16".
      // A single word is all vendor.
      size_t blank = names.find(' ');
      disk.vendor = names.substr(0, blank);
      disk.product = blank == std::string::npos ? std::string() : Trim(names.substr(blank + 1));
    }
    disks.push_back(std::move(disk));
  }
  return disks;
}

// Tells whether the variable holds more than blanks, not whether it lists a disk: ";" counts as
// set, yet parses to an empty list.
bool SandboxVariableSet() { return !Trim(GetEnv(kSandboxVariable)).empty(); }

Result<std::vector<SandboxDisk>> ActiveSandbox() { return ParseSandbox(GetEnv(kSandboxVariable)); }

Result<DiskDescription> DescribeSandboxDisk(const SandboxDisk& disk) {
  if (!FileExists(disk.path))
    return MakeError(kErrFileNotFound, "disk " + std::to_string(disk.number) +
                                           " is not present (no image file " + disk.path + ")");
  auto size = FileSize(disk.path);
  if (!size) return size.error();
  DiskDescription d;
  d.number = disk.number;
  d.devicePath = disk.path;
  d.vendor = disk.vendor;
  d.product = disk.product;
  // Whole sectors only, as a real disk reports; a trailing partial sector is not addressable.
  d.size = *size - *size % 512;
  d.sectorSize = 512;
  d.removable = disk.removable;
  // A removable image stands for a USB stick, a fixed one for an internal disk.
  d.bus = disk.removable ? DiskBus::Usb : DiskBus::Sata;
  d.isImage = true;
  d.holdsSystem = disk.holdsSystem;
  return d;
}

Result<std::unique_ptr<PhysicalDisk>> OpenSandboxDisk(const SandboxDisk& disk, DiskAccess access) {
  auto description = DescribeSandboxDisk(disk);
  if (!description) return description.error();
  // Every access other than Read opens the image for reading and writing.
  auto file = RawFile::Open(disk.path, access == DiskAccess::Read ? RawFile::Mode::Read
                                                                  : RawFile::Mode::ReadWrite);
  if (!file) return file.error();
  return internal::MakeRawFileDisk(std::move(file).value(), std::move(description).value());
}

// Finds out by trying to open the image for writing. Only a sharing violation means held; a
// missing file or another failure, such as denied permission, gives false.
bool IsSandboxDiskHeld(const SandboxDisk& disk) {
  if (!FileExists(disk.path)) return false;
  auto file = RawFile::Open(disk.path, RawFile::Mode::ReadWrite);
  return !file.ok() && file.error().code == kErrSharingViolation;
}

}  // namespace vk::platform
