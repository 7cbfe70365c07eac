// Linux: the serial number lies in sysfs, at the block device's own device folder for NVMe and
// some SCSI disks, or further up at the USB device that carries the stick.
#include <filesystem>
#include <fstream>
#include <system_error>

#include "disk/DiskSerial.h"
#include "platform/Strings.h"

namespace vk {

namespace {

std::string FirstLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  return Trim(line);
}

}  // namespace

std::string ReadDiskSerial(const platform::DiskDescription& disk) {
  if (disk.isImage) return {};
  const std::string& device = disk.devicePath;  // "/dev/sdb"
  const size_t slash = device.find_last_of('/');
  if (slash == std::string::npos) return {};
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::canonical(
      std::filesystem::path("/sys/block") / device.substr(slash + 1) / "device", ec);
  if (ec) return {};
  // Walk up from the disk's device folder to the bus it hangs on; the first "serial" file found
  // on the way belongs to this disk (its own, or its USB device's).
  for (int depth = 0; depth < 12 && folder.has_parent_path() && folder != folder.root_path();
       ++depth) {
    if (std::string serial = FirstLine(folder / "serial"); !serial.empty()) return serial;
    folder = folder.parent_path();
  }
  return {};
}

}  // namespace vk
