// The machine's physical drives, \\.\PhysicalDriveN. Descriptions come from the disk and storage
// drivers; reads and writes go through RawFile. The system accepts only whole sectors on a
// drive, so unaligned requests are widened to sectors through a bounce buffer here.
// The other Windows headers need windows.h before them.
// clang-format off
#include <windows.h>
#include <winioctl.h>
// clang-format on

#include <algorithm>
#include <vector>

#include "platform/RawFile.h"
#include "platform/VolumeExtents.h"
#include "platform/internal/RealDisks.h"
#include "platform/win32/WinHandle.h"
#include "platform/win32/WinText.h"

namespace vk::platform::internal {
namespace {

constexpr int kMaxDrives = 16;

std::string DevicePath(int number) {
  return "\\\\.\\PhysicalDrive" + std::to_string(number);
}

DiskBus BusOf(STORAGE_BUS_TYPE bus) {
  switch (bus) {
    case BusTypeUsb:
      return DiskBus::Usb;
    case BusTypeAta:
      return DiskBus::Ata;
    case BusTypeSata:
      return DiskBus::Sata;
    case BusTypeScsi:
    case BusTypeSas:
    case BusTypeiScsi:
      return DiskBus::Scsi;
    case BusTypeNvme:
      return DiskBus::Nvme;
    case BusTypeVirtual:
    case BusTypeFileBackedVirtual:
      return DiskBus::Virtual;
    default:
      return DiskBus::Unknown;
  }
}

// A text field of the storage descriptor: an offset into the same buffer, 0 when absent.
std::string DescriptorText(const std::vector<char>& buffer, DWORD offset, DWORD got) {
  if (offset == 0 || offset >= got) return {};
  std::string text(buffer.data() + offset, strnlen(buffer.data() + offset, got - offset));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

void ReadStorageProperties(HANDLE drive, DiskDescription& d) {
  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = StorageDeviceProperty;
  query.QueryType = PropertyStandardQuery;
  std::vector<char> buffer(1024);
  DWORD got = 0;
  if (!DeviceIoControl(drive, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, buffer.data(),
                       static_cast<DWORD>(buffer.size()), &got, nullptr) ||
      got < sizeof(STORAGE_DEVICE_DESCRIPTOR)) {
    return;  // vendor, product and bus stay unknown; size and geometry are what matter
  }
  const auto* desc = reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(buffer.data());
  d.vendor = DescriptorText(buffer, desc->VendorIdOffset, got);
  d.product = DescriptorText(buffer, desc->ProductIdOffset, got);
  d.removable = desc->RemovableMedia != FALSE;
  d.bus = BusOf(desc->BusType);
  if (d.bus == DiskBus::Usb) d.removable = true;
}

// A PhysicalDisk over a drive handle that accepts any offset and length.
class SectorDisk final : public PhysicalDisk {
 public:
  SectorDisk(std::unique_ptr<RawFile> file, DiskDescription description)
      : file_(std::move(file)), d_(std::move(description)) {}

  const DiskDescription& description() const override { return d_; }

  Status Read(uint64_t offset, void* buffer, size_t length) override {
    if (Status s = CheckRange(offset, length); !s) return s;
    if (Aligned(offset, length)) return file_->ReadAt(offset, buffer, length);
    const uint64_t first = AlignDown(offset);
    std::vector<char> bounce(static_cast<size_t>(AlignUp(offset + length) - first));
    if (Status s = file_->ReadAt(first, bounce.data(), bounce.size()); !s) return s;
    memcpy(buffer, bounce.data() + (offset - first), length);
    return Status::Ok();
  }

  Status Write(uint64_t offset, const void* buffer, size_t length) override {
    if (Status s = CheckRange(offset, length); !s) return s;
    if (Aligned(offset, length)) return file_->WriteAt(offset, buffer, length);
    // Read-modify-write of the partial sectors at both ends.
    const uint64_t first = AlignDown(offset);
    std::vector<char> bounce(static_cast<size_t>(AlignUp(offset + length) - first));
    if (Status s = file_->ReadAt(first, bounce.data(), bounce.size()); !s) return s;
    memcpy(bounce.data() + (offset - first), buffer, length);
    return file_->WriteAt(first, bounce.data(), bounce.size());
  }

  Status Flush() override { return file_->Flush(); }

 private:
  uint64_t Sector() const { return d_.sectorSize ? d_.sectorSize : 512; }
  uint64_t AlignDown(uint64_t v) const { return v - v % Sector(); }
  uint64_t AlignUp(uint64_t v) const { return AlignDown(v + Sector() - 1); }
  bool Aligned(uint64_t offset, size_t length) const {
    return offset % Sector() == 0 && length % Sector() == 0;
  }
  Status CheckRange(uint64_t offset, size_t length) const {
    if (offset > d_.size || length > d_.size - offset) {
      return Error{kErrInvalidParameter,
                   "access beyond the end of disk " + std::to_string(d_.number)};
    }
    return Status::Ok();
  }

  std::unique_ptr<RawFile> file_;
  DiskDescription d_;
};

// The physical drives under the volume that holds `path` (a spanned or mirrored volume lies on
// several). Empty when the volume cannot be asked, as for a network path.
std::vector<DWORD> DisksUnder(const std::string& path) {
  std::vector<DWORD> disks;
  wchar_t volume[MAX_PATH + 1] = {};
  if (path.empty() || !GetVolumePathNameW(win::Widen(path).c_str(), volume, MAX_PATH)) return disks;
  auto extents = QueryVolumeExtents(win::Narrow(volume));
  if (!extents) return disks;
  for (const VolumeExtent& x : *extents) disks.push_back(x.disk);
  return disks;
}

bool Holds(const std::vector<DWORD>& disks, int number) {
  return std::find(disks.begin(), disks.end(), static_cast<DWORD>(number)) != disks.end();
}

std::string WindowsFolder() {
  wchar_t buf[MAX_PATH + 1] = {};
  UINT n = GetWindowsDirectoryW(buf, MAX_PATH);
  return n ? win::Narrow(std::wstring(buf, n)) : std::string();
}

std::string ProgramFile() {
  wchar_t buf[32768] = {};
  DWORD n = GetModuleFileNameW(nullptr, buf, 32767);
  return n ? win::Narrow(std::wstring(buf, n)) : std::string();
}

}  // namespace

Result<DiskDescription> DescribeRealDisk(int number) {
  if (number < 0 || number >= kMaxDrives) {
    return Error{kErrInvalidParameter, "there is no physical drive " + std::to_string(number)};
  }
  const std::string path = DevicePath(number);
  // Asking the drivers needs no data access; opening without it works without administrator
  // rights and does not disturb a writer that holds the drive.
  win::UniqueHandle drive(CreateFileW(win::Widen(path).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                      nullptr));
  if (!drive) return win::LastWin32Error("cannot open " + path);

  DiskDescription d;
  d.number = number;
  d.devicePath = path;
  DISK_GEOMETRY_EX geometry{};
  DWORD got = 0;
  if (DeviceIoControl(drive.get(), IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &geometry,
                      sizeof geometry, &got, nullptr)) {
    d.size = static_cast<uint64_t>(geometry.DiskSize.QuadPart);
    if (geometry.Geometry.BytesPerSector) d.sectorSize = geometry.Geometry.BytesPerSector;
  }
  GET_LENGTH_INFORMATION length{};
  if (DeviceIoControl(drive.get(), IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length,
                      &got, nullptr)) {
    d.size = static_cast<uint64_t>(length.Length.QuadPart);
  }
  if (d.size == 0) {
    // A card reader without a card: there is no disk to work on.
    return win::LastWin32Error("cannot determine the size of " + path);
  }
  ReadStorageProperties(drive.get(), d);
  d.holdsSystem = Holds(DisksUnder(WindowsFolder()), number);
  d.holdsProgram = Holds(DisksUnder(ProgramFile()), number);
  return d;
}

std::vector<DiskDescription> ListRealDisks() {
  std::vector<DiskDescription> disks;
  for (int n = 0; n < kMaxDrives; ++n) {
    auto d = DescribeRealDisk(n);
    if (d) disks.push_back(std::move(d).value());
  }
  return disks;
}

Result<std::unique_ptr<PhysicalDisk>> OpenRealDisk(int number, DiskAccess access) {
  auto d = DescribeRealDisk(number);
  if (!d) return d.error();
  auto file = RawFile::Open(
      d->devicePath, access == DiskAccess::Read ? RawFile::Mode::Read : RawFile::Mode::ReadWrite);
  if (!file) return file.error();
  return std::unique_ptr<PhysicalDisk>(
      new SectorDisk(std::move(file).value(), std::move(d).value()));
}

}  // namespace vk::platform::internal
