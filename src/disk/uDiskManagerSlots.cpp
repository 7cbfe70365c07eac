// The disk-level operations of the stick pipeline. Each checks that the disk is listed, that it
// is a disk a stick operation may change and that the worker set the slot, then forwards to the
// slot; the operations that change the partition table re-read the disk's layout afterwards.
#include <cstdio>

#include "disk/uDiskManager.h"
#include "disk/uPartitionManager.h"
#include "platform/FileSystem.h"
#include "platform/Strings.h"
#include "platform/SystemInfo.h"

namespace vk {

namespace {

// File-system indexes of the format operations.
constexpr int kFat32 = 0;
constexpr int kNtfs = 2;

bool IsWindowsXpOrOlder() {
  const platform::SystemFacts facts = platform::CurrentSystemFacts();
  return facts.family == platform::OsFamily::Windows && facts.major < 6;
}

// `path` relative to `base` when it lies below it (compared without regard to case, as the
// Windows file system does), with '\' between the parts; empty when it does not.
std::string RelativeBelow(const std::string& path, const std::string& base) {
  std::string b = base;
  while (!b.empty() && platform::IsPathDelim(b.back())) b.pop_back();
  if (path.size() <= b.size() + 1 || !StartsWithNoCase(path, b) ||
      !platform::IsPathDelim(path[b.size()]))
    return {};
  std::string rel = path.substr(b.size() + 1);
  for (char& c : rel)
    if (c == '/') c = '\\';
  return rel;
}

}  // namespace

Status TDiskManager::CheckStickSlot(int number, bool slotSet, const char* operation) const {
  TDiskRef disk = Find(number);
  if (!disk)
    return Fail(MakeError(kErrFileNotFound, std::string(operation) + ": disk " +
                                                std::to_string(number) + " is not listed"));
  if (disk->IsProtected())
    return Fail(MakeError(kErrAccessDenied,
                          std::string(operation) + ": disk " + std::to_string(number) +
                              " holds the running " + (disk->RunsSystem ? "system" : "program") +
                              " and is never changed as a stick"));
  if (!slotSet)
    return Fail(MakeError(kErrNotSupported,
                          std::string(operation) + ": no tool has been set up for this operation"));
  return Status::Ok();
}

Status TDiskManager::ReadLayout(int number) {
  if (Status s = partitions_.ReadDisk(number); !s) return Fail(s.error());
  return Status::Ok();
}

// Runs one slot and keeps its error text as the manager's.
#define VK_RUN_SLOT(call)                  \
  do {                                     \
    if (Status s_ = (call); !s_) return Fail(s_.error()); \
  } while (0)

Status TDiskManager::ClearStick(int number) {
  if (Status s = CheckStickSlot(number, bool(Operations.ClearStick), "ClearStick"); !s) return s;
  VK_RUN_SLOT(Operations.ClearStick(number));
  return ReadLayout(number);
}

Status TDiskManager::MakeUdArea(int number, bool zip, bool force, bool chs, uint64_t extendedMiB) {
  if (Status s = CheckStickSlot(number, bool(Operations.MakeUdArea), "MakeUdArea"); !s) return s;
  VK_RUN_SLOT(Operations.MakeUdArea(number, zip, force, chs, extendedMiB));
  return Status::Ok();
}

Result<uint64_t> TDiskManager::GetUdSize(int number) {
  // Reading the UD area changes nothing, so it is answered for every listed disk.
  if (!HasDisk(number))
    return Fail(MakeError(kErrFileNotFound,
                          "GetUdSize: disk " + std::to_string(number) + " is not listed"))
        .error();
  if (!Operations.GetUdSize)
    return Fail(MakeError(kErrNotSupported, "GetUdSize: no tool has been set up for this operation"))
        .error();
  Result<uint64_t> size = Operations.GetUdSize(number);
  if (!size) return Fail(size.error()).error();
  return size;
}

Status TDiskManager::AddUdFile(int number, bool extended, const std::string& udName,
                               const std::string& sourceFile) {
  if (Status s = CheckStickSlot(number, bool(Operations.AddUdFile), "AddUdFile"); !s) return s;
  VK_RUN_SLOT(Operations.AddUdFile(number, extended, udName, sourceFile));
  return Status::Ok();
}

Status TDiskManager::AddUdFiles(int number, const std::vector<std::string>& files,
                                const std::string& prefix, const std::string& baseFolder) {
  if (Status s = CheckStickSlot(number, bool(Operations.AddUdFile), "AddUdFiles"); !s) return s;
  std::string head = prefix;
  if (!head.empty() && head.back() != '\\') head += '\\';
  for (const std::string& file : files) {
    if (platform::DirExists(file)) continue;
    const std::string rel = RelativeBelow(file, baseFolder);
    if (rel.empty())
      return Fail(MakeError(kErrInvalidParameter,
                            "AddUdFiles: " + file + " does not lie below " + baseFolder));
    // The files go to the extended part of the UD area, where the tasks keep their folders.
    VK_RUN_SLOT(Operations.AddUdFile(number, true, head + rel, file));
  }
  return Status::Ok();
}

Status TDiskManager::SetUdMenu(int number, const std::string& menuFile) {
  if (Status s = CheckStickSlot(number, bool(Operations.SetUdMenu), "SetUdMenu"); !s) return s;
  VK_RUN_SLOT(Operations.SetUdMenu(number, menuFile));
  return Status::Ok();
}

Status TDiskManager::ClearUdArea(int number) {
  if (Status s = CheckStickSlot(number, bool(Operations.ClearUdArea), "ClearUdArea"); !s) return s;
  VK_RUN_SLOT(Operations.ClearUdArea(number));
  return Status::Ok();
}

Status TDiskManager::ResizePartition(int number, int index, int64_t changeMB, TResizeSide side) {
  if (Status s = CheckStickSlot(number, bool(Operations.ResizePartition), "ResizePartition"); !s)
    return s;
  VK_RUN_SLOT(Operations.ResizePartition(number, index, changeMB, side));
  return ReadLayout(number);
}

Status TDiskManager::DeletePartition(int number, int index) {
  if (Status s = CheckStickSlot(number, bool(Operations.DeletePartition), "DeletePartition"); !s)
    return s;
  VK_RUN_SLOT(Operations.DeletePartition(number, index));
  return Status::Ok();
}

Status TDiskManager::CreateEfiPartition(int number) {
  if (Status s = CheckStickSlot(number, bool(Operations.CreateEfiPartition), "CreateEfiPartition");
      !s)
    return s;
  VK_RUN_SLOT(Operations.CreateEfiPartition(number));
  return ReadLayout(number);
}

Status TDiskManager::DeleteAllPartitions(int number) {
  if (Status s =
          CheckStickSlot(number, bool(Operations.DeleteAllPartitions), "DeleteAllPartitions");
      !s)
    return s;
  VK_RUN_SLOT(Operations.DeleteAllPartitions(number));
  return Status::Ok();
}

Status TDiskManager::FormatFirstPartition(int number, int fileSystem, const std::string& label) {
  const bool either = Operations.FormatVolume || Operations.FormatByPartitionTool;
  if (Status s = CheckStickSlot(number, either, "FormatFirstPartition"); !s) return s;
  if (!partitions_.Item(number, 0)) {
    if (Status s = ReadLayout(number); !s) return s;
    if (!partitions_.Item(number, 0))
      return Fail(MakeError(kErrFileNotFound, "FormatFirstPartition: disk " +
                                                  std::to_string(number) + " has no partition"));
  }
  const bool xp = IsWindowsXpOrOlder();
  Status formatted = MakeError(kErrNotSupported, "FormatFirstPartition: no format was tried");
  // Windows XP's own format cannot make NTFS on a removable disk; the partition tool does that.
  if ((!xp || fileSystem != kNtfs) && Operations.FormatVolume)
    formatted = Operations.FormatVolume(number, 0, fileSystem, label);
  if (formatted) return Status::Ok();
  const bool toolCan = fileSystem == kFat32 || fileSystem == kNtfs;
  if (toolCan && Operations.FormatByPartitionTool) {
    Status byTool = Operations.FormatByPartitionTool(number, 0, fileSystem, label);
    if (byTool) return Status::Ok();
    return Fail(byTool.error());
  }
  return Fail(formatted.error());
}

#undef VK_RUN_SLOT

}  // namespace vk
