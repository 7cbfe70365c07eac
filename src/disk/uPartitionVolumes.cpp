// The partition manager's volume operations: letters and access paths, volume facts, format
// and check. What differs between the systems lives behind uVolumeSystem.h.
#include <algorithm>
#include <mutex>

#include "disk/uPartitionManager.h"
#include "disk/uVolumeCommands.h"
#include "disk/uVolumeProbe.h"
#include "disk/uVolumeSystem.h"
#include "platform/Drives.h"
#include "platform/PhysicalDisk.h"
#include "platform/Strings.h"

namespace vk {

namespace {

// The operation's own result is what counts; a temporary letter or mount that stays is taken
// away at the next start (Linux) or with the session (Windows).
constexpr const char* kPlaceLeft = "a temporary place that stays is taken away later";

// "E:\" -> "E:" where the system has letters; a mount point stays as it is ("/media/x/").
std::string LetterOf(const std::string& root) {
  if (platform::HasDriveLetters() && root.size() >= 2 && root[1] == ':') return root.substr(0, 2);
  return root;
}

// The root of a letter: "E:" -> "E:\"; a mount point already is one.
std::string RootOf(const std::string& letter) {
  if (platform::HasDriveLetters() && letter.size() == 2 && letter[1] == ':') return letter + "\\";
  return letter;
}

}  // namespace

// Managers constructed at the same time wait in call_once until the cleanup is done, so no manager
// can make a temporary place while that cleanup is still running.
TPartitionManager::TPartitionManager() {
  // The first manager of a run is made at start-up: the moment to take away what an earlier run
  // that died left mounted.
  static std::once_flag cleaned;
  // The count of cleaned folders only serves the tests.
  std::call_once(cleaned, [] { (void)CleanStaleVolumeAccess(); });
}

// Only the places are used here, not the entry addresses that key the map, so no entry is read or
// updated on the way out.
TPartitionManager::~TPartitionManager() {
  // A destructor has no one to tell how the releases went.
  for (auto& [entry, place] : temporary_) (void)place->Release();
  temporary_.clear();
}

// An empty name marks an unknown index, such as 3 or -1, and the format methods test for it before
// they touch a volume.
std::string TPartitionManager::FileSystemName(int index) {
  switch (index) {
    case 0: return "FAT32";
    case 1: return "ExFat";
    case 2: return "NTFS";
    default: return {};
  }
}

// Roots are compared without regard to case: after "E:\" a later "e:\" adds nothing, and the first
// spelling stays.
void TPartitionManager::AddDriveRoot(const std::string& root) {
  if (root.empty()) return;
  if (std::none_of(driveRoots_.begin(), driveRoots_.end(),
                   [&](const std::string& r) { return EqualsNoCase(r, root); }))
    driveRoots_.push_back(root);
}

std::string TPartitionManager::FindVolumeDevice(int disk, uint64_t start, uint64_t length) {
  return internal::SystemVolumeDevice(disk, start, length);
}

// An existing mount wins over a temporary one. A mounted root is only returned, and storing it in
// `DriveLetter` is left to the caller, while AssignTempLetter stores its letter itself. An empty
// result means failure, with the reason in `lastError_`.
std::string TPartitionManager::FindLetter(TPartitionInfo& entry, bool allowTemp) {
  if (std::string root = internal::FindMountedRoot(entry); !root.empty()) return LetterOf(root);
  // An entry that is not visible gets no temporary letter here, even when the caller allows one.
  if (!allowTemp || !entry.Visible) {
    lastError_ = "the partition has no drive letter";
    return {};
  }
  return AssignTempLetter(entry);
}

std::string TPartitionManager::AssignTempLetter(TPartitionInfo& entry) {
  // Asking again returns the letter already held; making a second place would replace the first
  // one in the map.
  if (entry.TempLetter && !entry.DriveLetter.empty()) return entry.DriveLetter;
  auto place = internal::MakeTemporaryPlace(entry);
  if (!place) {
    lastError_ = place.error().text;
    return {};
  }
  // The letter has to be taken before the next line moves the place out of the result.
  const std::string letter = LetterOf((*place)->Root());
  // The key is the entry's address, so the entry must stay where it is until ReleaseTemporary
  // runs; a copy or a moved entry would not be found.
  temporary_[&entry] = std::move(*place);
  entry.TempLetter = 1;
  entry.DriveLetter = letter;
  lastError_.clear();
  return letter;
}

// Without a temporary place this succeeds and changes nothing, so callers may call it without
// checking first. Otherwise the map entry and the letter go even when the release fails, and the
// returned status is then the only trace of the failure.
Status TPartitionManager::ReleaseTemporary(TPartitionInfo& entry) {
  auto it = temporary_.find(&entry);
  if (it == temporary_.end()) return Status::Ok();
  Status s = it->second->Release();
  temporary_.erase(it);
  entry.TempLetter = 0;
  entry.DriveLetter.clear();
  return s;
}

// With `mount` the answer is a letter or mount point, made temporarily if need be. Without it a
// temporary letter is given back and the path is empty, a lasting letter is returned as it is, and
// an entry without a letter gets a "disk:partition" address.
Result<std::string> TPartitionManager::GetAccessPath(TPartitionInfo& entry, bool mount) {
  if (!entry.DriveLetter.empty()) {
    if (entry.TempLetter && !mount) {
      // Giving the letter back is a success of its own, although no path remains.
      if (Status s = ReleaseTemporary(entry); !s) return Fail(s.error()).error();
      lastError_.clear();
      return std::string();
    }
    return entry.DriveLetter;
  }
  if (mount) {
    std::string letter = FindLetter(entry, true);
    if (letter.empty()) return MakeError(kErrFileNotFound, lastError_);
    // Needed for a root that was already mounted, which FindLetter returns without storing.
    entry.DriveLetter = letter;
    return letter;
  }
  if (entry.VolumeIndex <= 0)
    return Fail(MakeError(kErrInvalidParameter, "the partition is not visible and has no address"))
        .error();
  // Both parts count from one: `DiskNumber` 0 and `VolumeIndex` 2 give "1:2".
  return std::to_string(entry.DiskNumber + 1) + ":" + std::to_string(entry.VolumeIndex);
}

// A temporary letter goes back through the place that made it. Any other letter is removed by the
// system, but only if the volume is still mounted; if not, clearing the outdated field is enough.
Status TPartitionManager::RemoveLetter(TPartitionInfo& entry) {
  if (entry.TempLetter) return ReleaseTemporary(entry);
  if (internal::FindMountedRoot(entry).empty()) {
    entry.DriveLetter.clear();
    return Status::Ok();
  }
  if (Status s = internal::SystemRemoveLetter(entry); !s) return Fail(s.error());
  entry.DriveLetter.clear();
  return Status::Ok();
}

Result<TArrDiskExtent> TPartitionManager::GetExtents(const std::string& path) {
  return internal::SystemExtents(path);
}

Status TPartitionManager::FormatVolume(const std::string& drive, int fileSystem,
                                       const std::string& label) {
  // The index is checked before anything is mounted, released or formatted, so a wrong one leaves
  // the volume untouched.
  const std::string name = FileSystemName(fileSystem);
  if (name.empty())
    return Fail(MakeError(kErrInvalidParameter,
                          "unknown file-system index " + std::to_string(fileSystem)));
  if (Status s = internal::SystemFormatDrive(drive, name, CleanVolumeLabel(label)); !s)
    return Fail(s.error());
  lastError_.clear();
  return Status::Ok();
}

// Formats either through a letter or directly on the partition, as ReadWithTemporaryLetters
// decides, and then reads the entry's volume facts again.
Status TPartitionManager::FormatPartitionVolume(TPartitionInfo& entry, int fileSystem,
                                                const std::string& label) {
  const std::string name = FileSystemName(fileSystem);
  if (name.empty())
    return Fail(MakeError(kErrInvalidParameter,
                          "unknown file-system index " + std::to_string(fileSystem)));
  Status result;
  if (internal::ReadWithTemporaryLetters(entry)) {
    // This must be noted before FindLetter, which may fill `DriveLetter`. It tells a temporary
    // letter made here, which is released below, from one the caller already held, which stays.
    const bool hadLetter = !entry.DriveLetter.empty();
    std::string letter = hadLetter ? entry.DriveLetter : FindLetter(entry, true);
    if (letter.empty()) return Fail(MakeError(kErrFileNotFound, lastError_));
    if (!hadLetter && !entry.TempLetter) entry.DriveLetter = letter;
    result = internal::SystemFormatDrive(letter, name, CleanVolumeLabel(label));
    // The letter is given back whether or not the format succeeded, and a failed release does not
    // change the format's result.
    if (entry.TempLetter && !hadLetter) IgnoreFailure(ReleaseTemporary(entry), kPlaceLeft);
  } else {
    // Whatever the manager itself mounted must go before the file system is replaced.
    if (Status s = ReleaseTemporary(entry); !s) return Fail(s.error());
    result = internal::SystemFormatPartition(entry, name, CleanVolumeLabel(label));
  }
  // A failed format returns before the refresh, so the volume facts in the entry are still those
  // read earlier.
  if (!result) return Fail(result.error());
  FillVolumeFields(entry);
  lastError_.clear();
  return Status::Ok();
}

Status TPartitionManager::CheckVolume(const std::string& drive) {
  if (Status s = internal::SystemCheckDrive(drive); !s) return Fail(s.error());
  lastError_.clear();
  return Status::Ok();
}

// Follows the same two ways as FormatPartitionVolume, including the release of a letter made only
// for this call.
Status TPartitionManager::SetPartitionLabel(TPartitionInfo& entry, const std::string& label) {
  Status result;
  if (internal::ReadWithTemporaryLetters(entry)) {
    const bool hadLetter = !entry.DriveLetter.empty();
    std::string letter = hadLetter ? entry.DriveLetter : FindLetter(entry, true);
    if (letter.empty()) return Fail(MakeError(kErrFileNotFound, lastError_));
    result = internal::SystemLabelDrive(letter, label);
    if (entry.TempLetter && !hadLetter) IgnoreFailure(ReleaseTemporary(entry), kPlaceLeft);
  } else {
    // A mount the manager made itself would keep the old label in the kernel's view.
    if (Status s = ReleaseTemporary(entry); !s) return Fail(s.error());
    result = internal::SystemLabelPartition(entry, label);
  }
  if (!result) return Fail(result.error());
  // Set only after the system accepted the label, so a failure leaves the previous one in the
  // entry.
  entry.VolumeLabel = label;
  lastError_.clear();
  return Status::Ok();
}

Status TPartitionManager::CheckPartitionVolume(TPartitionInfo& entry) {
  Status result;
  if (internal::ReadWithTemporaryLetters(entry)) {
    const bool hadLetter = !entry.DriveLetter.empty();
    std::string letter = hadLetter ? entry.DriveLetter : FindLetter(entry, true);
    if (letter.empty()) return Fail(MakeError(kErrFileNotFound, lastError_));
    result = internal::SystemCheckDrive(letter);
    if (entry.TempLetter && !hadLetter) IgnoreFailure(ReleaseTemporary(entry), kPlaceLeft);
  } else {
    // The manager's own mount goes first, so the check does not run on a partition that the
    // manager itself keeps mounted.
    if (Status s = ReleaseTemporary(entry); !s) return Fail(s.error());
    result = internal::SystemCheckPartition(entry);
  }
  if (!result) return Fail(result.error());
  lastError_.clear();
  return Status::Ok();
}

// With drive letters and a real disk, the system's drives are searched for those lying on this
// disk; for images and systems without letters, the manager's entries are checked one by one. A
// single volume that passes makes the call succeed, and the last failure is reported only when
// none does.
Status TPartitionManager::CheckDiskVolumes(int number) {
  auto disk = platform::DescribePhysicalDisk(number);
  if (!disk) return Fail(disk.error());
  int checked = 0;
  // Stands as the reason when no volume is found at all; a later failure replaces it.
  std::string lastFailure = "disk " + std::to_string(number) + " has no volume to check";
  if (platform::HasDriveLetters() && !disk->isImage) {
    for (const std::string& root : platform::ListDriveRoots()) {
      if (root.size() >= 2 && (std::toupper(static_cast<unsigned char>(root[0])) == 'A' ||
                               std::toupper(static_cast<unsigned char>(root[0])) == 'B'))
        continue;
      auto extents = GetExtents(LetterOf(root));
      // A drive whose extents cannot be read is passed over and not recorded as a failure.
      if (!extents) continue;
      // One extent on the disk is enough, so a volume spanning disks 0 and 1 is checked for either
      // number.
      bool onDisk = std::any_of(extents->begin(), extents->end(), [&](const TDiskExtent& x) {
        return static_cast<int>(x.DiskNumber) == number;
      });
      if (!onDisk) continue;
      if (Status s = internal::SystemCheckDrive(LetterOf(root)); s) ++checked;
      else lastFailure = s.error().text;
    }
  } else {
    // A disk whose layout cannot be read has no partition to check; its reason is then the
    // failure reported below.
    if (Count(number) == 0) {
      if (Status read = ReadDisk(number); !read) lastFailure = read.error().text;
    }
    for (auto& e : entries_) {
      // `entries_` can hold several disks, hence the number test. An entry without a known file
      // system has nothing to check.
      if (e->DiskNumber != number || e->FileSystem.empty()) continue;
      if (Status s = CheckPartitionVolume(*e); s) ++checked;
      else lastFailure = s.error().text;
    }
  }
  if (checked == 0) return Fail(MakeError(lastFailure));
  lastError_.clear();
  return Status::Ok();
}

Result<TVolumeInformation> TPartitionManager::GetVolumeInfo(const std::string& root) {
  // RootOf lets callers pass "E:" as well as "E:\".
  return internal::SystemVolumeInfo(RootOf(root));
}

Result<std::unique_ptr<TVolumeAccess>> TPartitionManager::OpenVolume(const TPartitionInfo& entry,
                                                                     TVolumeNeed need) {
  auto access = TVolumeAccess::Open(entry, need);
  if (!access) lastError_ = access.error().text;
  return access;
}

// Refills the entry from the system or from the volume's own structures. The old facts are cleared
// first, so an early return leaves blanks and the partition's length as total, not values of an
// earlier volume.
void TPartitionManager::FillVolumeFields(TPartitionInfo& e) {
  e.DeviceName = FindVolumeDevice(e.DiskNumber, e.Start, e.Length);
  e.VolumeLabel.clear();
  e.VolumeSerial = 0;
  e.FileSystem.clear();
  e.UsedBytes = e.FreeBytes = 0;
  e.TotalBytes = e.Length;

  if (internal::ReadWithTemporaryLetters(e)) {
    // A partition that is not visible is read only if it already has a letter.
    if (e.Visible && e.DriveLetter.empty()) e.DriveLetter = FindLetter(e, true);
    if (e.DriveLetter.empty()) return;
    // Kept as a copy, because the release below clears `DriveLetter`.
    const std::string root = RootOf(e.DriveLetter);
    if (auto space = internal::SystemSpace(root)) {
      e.TotalBytes = space->total;
      e.FreeBytes = space->freeForCaller;
      // Used space comes from all free space, not from the caller's share: with total 100, free 40
      // and 30 for the caller, 60 are used and 30 free. The minimum keeps the unsigned subtraction
      // from wrapping if free exceeds total.
      e.UsedBytes = space->total - std::min(space->total, space->totalFree);
    }
    if (auto info = GetVolumeInfo(root)) {
      e.VolumeLabel = info->Label;
      e.VolumeSerial = info->Serial;
      e.FileSystem = info->FileSystem;
    }
    if (e.TempLetter) IgnoreFailure(ReleaseTemporary(e), kPlaceLeft);
    AddDriveRoot(root);
    return;
  }

  // The volume describes itself; a mounted one also reports the space its mount sees.
  std::string root = internal::FindMountedRoot(e);
  // For a partition that is not visible the mount is not published as a letter, yet its space is
  // still read below.
  if (!root.empty() && e.Visible) {
    e.DriveLetter = LetterOf(root);
    AddDriveRoot(root);
  }
  auto disk = platform::PhysicalDisk::Open(e.DiskNumber, platform::DiskAccess::Read);
  if (!disk) return;
  platform::PhysicalDisk& d = **disk;
  const uint64_t start = e.Start;
  const uint64_t length = e.Length;
  auto facts = ProbeVolume(
      [&](uint64_t offset, void* buffer, size_t bytes) -> Status {
        // Offsets count from the partition's start. Testing `offset` first keeps `length - offset`
        // from wrapping: with length 1000 and offset 900, a read of 200 bytes is refused because
        // only 100 remain.
        if (offset > length || bytes > length - offset)
          return MakeError(kErrInvalidParameter, "a volume structure lies outside its partition");
        return d.Read(start + offset, buffer, bytes);
      },
      length, root.empty());
  if (!facts) return;
  e.VolumeLabel = facts->Info.Label;
  e.VolumeSerial = facts->Info.Serial;
  e.FileSystem = facts->Info.FileSystem;
  if (!root.empty()) {
    if (auto space = internal::SystemSpace(root)) {
      e.TotalBytes = space->total;
      e.FreeBytes = space->freeForCaller;
      e.UsedBytes = space->total - std::min(space->total, space->totalFree);
    }
  } else if (facts->TotalBytes && facts->FreeBytes) {
    // Both figures must be known; otherwise the total stays the partition's length, with used and
    // free at zero.
    e.TotalBytes = *facts->TotalBytes;
    e.FreeBytes = *facts->FreeBytes;
    e.UsedBytes = e.TotalBytes - std::min(e.TotalBytes, e.FreeBytes);
  }
}

}  // namespace vk
