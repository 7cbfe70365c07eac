// Real disks on Windows: the disk driver's extended drive layout, and for dynamic disks the
// system's volumes that lie on the disk. Only the conversion into the portable layout lives
// here; numbering and everything after it is shared with the other systems.
#include <windows.h>

#include <winioctl.h>

#include <string>
#include <vector>

#include "disk/uDriveLayout.h"
#include "platform/Drives.h"
#include "platform/VolumeExtents.h"
#include "platform/Volumes.h"
#include "platform/win32/WinHandle.h"
#include "platform/win32/WinText.h"

namespace vk::internal {

namespace {

using platform::win::LastWin32Error;
using platform::win::Narrow;
using platform::win::UniqueHandle;
using platform::win::Widen;
using platform::win::Win32Error;

// The layout answer starts with room for two entries and grows one entry at a time, as the
// system asks; the limit only stops a driver that never stops asking.
constexpr size_t kInitialLayoutBytes = 336;
// Two entries fit at the start, so a disk with n entries (n above 2) takes n - 2 further queries:
// 5 entries need 3.
constexpr size_t kLayoutStepBytes = sizeof(PARTITION_INFORMATION_EX);
constexpr size_t kMaxLayoutBytes = 1u << 20;

TGuid FromGuid(const GUID& g) {
  TGuid t;
  t.Data1 = g.Data1;
  t.Data2 = g.Data2;
  t.Data3 = g.Data3;
  for (size_t i = 0; i < 8; ++i) t.Data4[i] = g.Data4[i];
  return t;
}

// The Gpt and Mbr parts of the system's record share the same memory, so the style must be settled
// first and only the part it names is read; the other part of the result stays as constructed. A
// style other than GPT counts as MBR.
TPartitionLayout FromPartitionInfo(const PARTITION_INFORMATION_EX& p) {
  TPartitionLayout e;
  e.PartitionStyle = p.PartitionStyle == PARTITION_STYLE_GPT ? psGpt : psMbr;
  e.StartingOffset = static_cast<uint64_t>(p.StartingOffset.QuadPart);
  e.PartitionLength = static_cast<uint64_t>(p.PartitionLength.QuadPart);
  e.PartitionNumber = p.PartitionNumber;
  e.RewritePartition = p.RewritePartition != FALSE;
  if (e.PartitionStyle == psGpt) {
    e.Gpt.PartitionType = FromGuid(p.Gpt.PartitionType);
    e.Gpt.PartitionId = FromGuid(p.Gpt.PartitionId);
    e.Gpt.Attributes = p.Gpt.Attributes;
    // A name that uses all 36 characters has no terminating zero, so the copy is made by length
    // and then cut at the first zero, if there is one. A plain conversion from the pointer could
    // run past the field.
    std::wstring name(p.Gpt.Name, 36);
    name.resize(wcsnlen(p.Gpt.Name, 36));
    e.Gpt.Name = Narrow(name);
  } else {
    e.Mbr.PartitionType = p.Mbr.PartitionType;
    e.Mbr.BootIndicator = p.Mbr.BootIndicator != FALSE;
    e.Mbr.RecognizedPartition = p.Mbr.RecognizedPartition != FALSE;
    e.Mbr.HiddenSectors = p.Mbr.HiddenSectors;
  }
  return e;
}

// A buffer for variable-length answers, aligned for the records the system writes into it.
class AnswerBuffer {
 public:
  explicit AnswerBuffer(size_t bytes) { Resize(bytes); }
  // Rounds up to whole 8-byte words (336 bytes become 42) and zeroes them all, so nothing of an
  // earlier answer survives. Pointers taken from data() before a Resize must not be used after it.
  // size() still gives the bytes asked for, not the rounded amount.
  void Resize(size_t bytes) {
    bytes_ = bytes;
    storage_.assign((bytes + sizeof(uint64_t) - 1) / sizeof(uint64_t), 0);
  }
  void* data() { return storage_.data(); }
  DWORD size() const { return static_cast<DWORD>(bytes_); }

 private:
  std::vector<uint64_t> storage_;
  size_t bytes_ = 0;
};

// The partition record of an open volume: the extended one, else one built from the old record.
Result<TPartitionLayout> VolumePartition(HANDLE volume, TPartitionStyle diskStyle) {
  PARTITION_INFORMATION_EX ex{};
  DWORD got = 0;
  if (DeviceIoControl(volume, IOCTL_DISK_GET_PARTITION_INFO_EX, nullptr, 0, &ex, sizeof ex, &got,
                      nullptr))
    return FromPartitionInfo(ex);
  // The old request needs a handle opened with read access, unlike the extended one above, so the
  // caller must open the volume with GENERIC_READ for this fallback to work.
  PARTITION_INFORMATION old{};
  if (!DeviceIoControl(volume, IOCTL_DISK_GET_PARTITION_INFO, nullptr, 0, &old, sizeof old, &got,
                       nullptr))
    return LastWin32Error("reading the partition information of a volume");
  TPartitionLayout e;
  // The old record does not say which style the disk has, so the caller's knowledge of the disk
  // fills the gap.
  e.PartitionStyle = diskStyle;
  e.StartingOffset = static_cast<uint64_t>(old.StartingOffset.QuadPart);
  e.PartitionLength = static_cast<uint64_t>(old.PartitionLength.QuadPart);
  e.PartitionNumber = old.PartitionNumber;
  e.Mbr.HiddenSectors = old.HiddenSectors;
  e.Mbr.PartitionType = old.PartitionType;
  e.Mbr.BootIndicator = old.BootIndicator != FALSE;
  e.Mbr.RecognizedPartition = old.RecognizedPartition != FALSE;
  return e;
}

// True when the volume's first mount path is a removable or CD-ROM drive.
bool OnRemovableDrive(const std::string& volumeName) {
  const std::vector<std::string> paths = platform::VolumeMountPaths(volumeName);
  // A volume without a letter or mount folder has no drive to ask about and counts as not
  // removable, so the dynamic volume search still considers it.
  if (paths.empty()) return false;
  const platform::DriveType type = platform::GetDriveKind(paths.front());
  return type == platform::kDriveRemovable || type == platform::kDriveCdrom;
}

}  // namespace

// Asks for the layout with a growing buffer until it fits, then checks the entry count before
// converting anything. The disk is opened with no access rights, which is enough for this query
// and does not need the right to read its sectors.
Result<TDriveLayout> ReadSystemDriveLayout(int number) {
  const std::string path = "\\\\.\\PhysicalDrive" + std::to_string(number);
  UniqueHandle drive(CreateFileW(Widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr));
  if (!drive) return LastWin32Error("opening " + path);

  AnswerBuffer buffer(kInitialLayoutBytes);
  for (;;) {
    DWORD got = 0;
    if (DeviceIoControl(drive.get(), IOCTL_DISK_GET_DRIVE_LAYOUT_EX, nullptr, 0, buffer.data(),
                        buffer.size(), &got, nullptr))
      break;
    // The code is saved at once, because later system calls may overwrite it.
    const DWORD code = GetLastError();
    // Only a too small buffer is worth another try; a different error, or a next step beyond the
    // limit, ends the loop with the system's code.
    if (code != ERROR_INSUFFICIENT_BUFFER || buffer.size() + kLayoutStepBytes > kMaxLayoutBytes)
      return Win32Error(code, "reading the drive layout of " + path);
    buffer.Resize(buffer.size() + kLayoutStepBytes);
  }

  const auto* answer = static_cast<const DRIVE_LAYOUT_INFORMATION_EX*>(buffer.data());
  // The header before the first entry is taken off: (336 - 48) / 144 gives room for 2 entries. The
  // count comes from the driver, and the check below keeps the conversion loop inside the buffer.
  const size_t room = (buffer.size() - offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionEntry)) /
                      sizeof(PARTITION_INFORMATION_EX);
  if (answer->PartitionCount > room)
    return MakeError(kErrInvalidFunction, "the drive layout of " + path + " does not fit its answer");
  TDriveLayout layout;
  switch (answer->PartitionStyle) {
    case PARTITION_STYLE_MBR:
      layout.PartitionStyle = psMbr;
      layout.MbrSignature = answer->Mbr.Signature;
      break;
    case PARTITION_STYLE_GPT:
      layout.PartitionStyle = psGpt;
      layout.DiskId = FromGuid(answer->Gpt.DiskId);
      layout.StartingUsableOffset = static_cast<uint64_t>(answer->Gpt.StartingUsableOffset.QuadPart);
      layout.UsableLength = static_cast<uint64_t>(answer->Gpt.UsableLength.QuadPart);
      break;
    default:
      layout.PartitionStyle = psRaw;
      break;
  }
  // Entries are passed on in the system's order and none is filtered here. On MBR disks the system
  // also counts unused table slots, so the result may hold empty entries.
  for (DWORD i = 0; i < answer->PartitionCount; ++i)
    layout.PartitionEntry.push_back(FromPartitionInfo(answer->PartitionEntry[i]));
  return layout;
}

// Builds one entry for each volume with an extent on the disk. A failure to list the volumes fails
// the call, but a volume that cannot be opened or queried is skipped, so one bad volume does not
// hide the others.
Result<std::vector<TPartitionLayout>> ReadSystemDynamicVolumes(int number,
                                                               TPartitionStyle diskStyle) {
  auto names = platform::ListVolumes();
  if (!names) return names.error();
  std::vector<TPartitionLayout> volumes;
  for (const std::string& volumeName : *names) {
    if (OnRemovableDrive(volumeName)) continue;
    // The volume is opened as a device: its name without the trailing backslash.
    std::string device = volumeName;
    // With the backslash the name would open the root folder of the file system instead of the
    // volume device, and the partition queries would fail.
    if (!device.empty() && device.back() == '\\') device.pop_back();
    UniqueHandle volume(CreateFileW(Widen(device).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                    nullptr));
    if (!volume) continue;
    auto partition = VolumePartition(volume.get(), diskStyle);
    if (!partition) continue;
    auto extents = platform::QueryVolumeExtents(volumeName);
    if (!extents) continue;
    // The first extent on the wanted disk supplies the place, and the search stops there, so a
    // volume gives at most one entry. With extents on disks 1 and 2 and number 2, the second
    // extent's start and length replace those of the partition record, while its type, flags and
    // number are kept.
    for (const platform::VolumeExtent& x : *extents) {
      if (static_cast<int>(x.disk) != number) continue;
      TPartitionLayout e = *partition;
      e.StartingOffset = x.start;
      e.PartitionLength = x.length;
      volumes.push_back(e);
      break;
    }
  }
  // Finding nothing is an error, so a successful result holds at least one volume.
  if (volumes.empty())
    return MakeError(kErrNotSupported, "no volume of disk " + std::to_string(number) + " found");
  return volumes;
}

}  // namespace vk::internal
