// Windows: the serial number is a text field of the storage device descriptor
// (IOCTL_STORAGE_QUERY_PROPERTY), asked on a handle without access rights.
// clang-format off
#include <windows.h>
#include <winioctl.h>
// clang-format on

#include <cstring>
#include <vector>

#include "disk/DiskSerial.h"
#include "platform/Strings.h"
#include "platform/win32/WinHandle.h"

namespace vk {

std::string ReadDiskSerial(const platform::DiskDescription& disk) {
  if (disk.isImage) return {};
  const std::wstring path = L"\\\\.\\PhysicalDrive" + std::to_wstring(disk.number);
  platform::win::UniqueHandle drive(CreateFileW(
      path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!drive) return {};
  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = StorageDeviceProperty;
  query.QueryType = PropertyStandardQuery;
  std::vector<char> buffer(4096);
  DWORD got = 0;
  const BOOL ok = DeviceIoControl(drive.get(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query,
                                  buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr);
  if (!ok || got < sizeof(STORAGE_DEVICE_DESCRIPTOR)) return {};
  const auto* desc = reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(buffer.data());
  const DWORD offset = desc->SerialNumberOffset;
  if (offset == 0 || offset >= got) return {};
  return Trim(std::string(buffer.data() + offset, strnlen(buffer.data() + offset, got - offset)));
}

}  // namespace vk
