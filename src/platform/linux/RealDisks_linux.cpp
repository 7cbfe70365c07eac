// Whole-disk block devices from sysfs. Disk numbers are positions in the sorted list of eligible
// /sys/block names, so they stay the same while the set of disks does; a reader without media
// (size 0) keeps its number but is not listed, like a missing physical drive.
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "../BlockDevices.h"
#include "../FileSystem.h"
#include "../Process.h"
#include "../RawFile.h"
#include "../Strings.h"
#include "../internal/RawFileDisk.h"
#include "../internal/RealDisks.h"

namespace vk::platform::internal {

namespace {

bool Eligible(const std::string& name) {
  for (const char* prefix : {"loop", "ram", "zram", "sr", "fd", "dm-", "md", "nbd", "mtdblock"})
    if (name.rfind(prefix, 0) == 0) return false;
  return true;
}

std::vector<std::string> EligibleNames() {
  std::vector<std::string> names;
  auto entries = ListDir("/sys/block");
  if (!entries) return names;
  for (const DirEntry& e : *entries)
    if (Eligible(e.name)) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  return names;
}

std::string SysText(const std::string& path) {
  auto t = ReadFileBytes(path);
  return t ? Trim(*t) : std::string();
}

// The whole disk under the file system that holds `path` ("" for a file system without a disk,
// such as an overlay or tmpfs).
std::string DiskHolding(const std::string& path) {
  auto device = BlockDeviceHolding(path);
  return device ? device->diskName : std::string();
}

// Device-mapper and md devices stack on real disks; the disks beneath them are found through the
// slaves folders.
void AddUnderlying(const std::string& name, std::vector<std::string>& out, int depth = 0) {
  if (name.empty() || depth > 8) return;
  out.push_back(name);
  auto slaves = ListDir("/sys/block/" + name + "/slaves");
  if (!slaves) return;
  for (const DirEntry& e : *slaves) {
    // A slave may be a partition ("sda2"); climb to its disk.
    auto slave = BlockDeviceByName(e.name);
    AddUnderlying(slave ? slave->diskName : e.name, out, depth + 1);
  }
}

bool Holds(const std::string& path, const std::string& disk) {
  std::vector<std::string> names;
  AddUnderlying(DiskHolding(path), names);
  return std::find(names.begin(), names.end(), disk) != names.end();
}

DiskDescription Describe(int number, const std::string& name) {
  const std::string sys = "/sys/block/" + name;
  DiskDescription d;
  d.number = number;
  d.devicePath = "/dev/" + name;
  d.vendor = SysText(sys + "/device/vendor");
  d.product = SysText(sys + "/device/model");
  auto device = BlockDeviceByName(name);
  d.size = device ? device->size : 0;
  d.sectorSize = static_cast<uint32_t>(ParseInt(SysText(sys + "/queue/logical_block_size")).value_or(512));
  d.removable = device && device->removable;
  d.holdsSystem = Holds("/", name);
  d.holdsProgram = Holds(ExecutablePath(), name);
  std::string real = ResolvedPath(sys);
  if (real.find("/usb") != std::string::npos)
    d.bus = DiskBus::Usb;
  else if (name.rfind("nvme", 0) == 0)
    d.bus = DiskBus::Nvme;
  else if (name.rfind("vd", 0) == 0 || name.rfind("xvd", 0) == 0)
    d.bus = DiskBus::Virtual;
  else if (real.find("/ata") != std::string::npos)
    d.bus = DiskBus::Sata;
  else if (name.rfind("sd", 0) == 0)
    d.bus = DiskBus::Scsi;
  return d;
}

}  // namespace

std::vector<DiskDescription> ListRealDisks() {
  std::vector<DiskDescription> disks;
  std::vector<std::string> names = EligibleNames();
  for (size_t i = 0; i < names.size(); ++i) {
    DiskDescription d = Describe(static_cast<int>(i), names[i]);
    if (d.size > 0) disks.push_back(std::move(d));
  }
  return disks;
}

Result<DiskDescription> DescribeRealDisk(int number) {
  std::vector<std::string> names = EligibleNames();
  if (number < 0 || number >= static_cast<int>(names.size()))
    return MakeError(kErrFileNotFound, "there is no disk " + std::to_string(number));
  DiskDescription d = Describe(number, names[number]);
  if (d.size == 0)
    return MakeError(kErrFileNotFound, "disk " + std::to_string(number) + " has no media");
  return d;
}

Result<std::unique_ptr<PhysicalDisk>> OpenRealDisk(int number, DiskAccess access) {
  auto d = DescribeRealDisk(number);
  if (!d) return d.error();
  auto file = RawFile::Open(d->devicePath, access == DiskAccess::Read ? RawFile::Mode::Read
                                                                      : RawFile::Mode::ReadWrite);
  if (!file) return file.error();
  return MakeRawFileDisk(std::move(file).value(), std::move(d).value());
}

}  // namespace vk::platform::internal
