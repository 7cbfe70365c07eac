/*
 * Answers questions about drives and memory on top of the platform layer, for Windows letters and
 * Linux mount points alike. IsDriveReady is the common gate: the space query, the choice of a
 * default drive and the search for a free letter all rely on it. ChooseDefaultDrive combines it
 * with the free space, a write test and the inst switch.
 */
#include "uDriveFunctions.h"

#include <cctype>

#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/Strings.h"
#include "platform/SystemInfo.h"
#include "uFileFunctions.h"
#include "uSwitches.h"

namespace vk {

void DriveRoots(std::vector<std::string>& list) {
  for (std::string& r : platform::ListDriveRoots()) list.push_back(std::move(r));
}

bool IsDriveReady(const std::string& rootOrPath) {
  if (rootOrPath.empty()) return false;
  if (platform::HasDriveLetters()) {
    if (!std::isalpha(static_cast<unsigned char>(rootOrPath[0]))) return false;
    // Only the letter is used, so "d:\tools\x" is asked as "d:\".
    return platform::DriveReportsSize(rootOrPath.substr(0, 1) + ":" + platform::PathDelim());
  }
  if (rootOrPath[0] != '/') return false;
  std::string root = platform::DriveRootOf(rootOrPath);
  return !root.empty() && platform::DriveReportsSize(root);
}

bool DiskFreeSpace(const std::string& root, uint64_t& freeForCaller, uint64_t& total,
                   uint64_t& totalFree) {
  freeForCaller = total = totalFree = 0;
  if (!IsDriveReady(root)) return false;
  auto space = platform::QuerySpace(root);
  if (!space) return false;
  freeForCaller = space->freeForCaller;
  total = space->total;
  totalFree = space->totalFree;
  return true;
}

namespace {

// Whether an allowed entry of "/inst:" names this root: a drive letter on Windows, a mount point
// on Linux.
bool Allowed(const std::string& root, const std::vector<std::string>& allowed) {
  // On Windows only the first character counts, so "D", "d:" and "D:\" all name drive D. On Linux
  // "/mnt/usb" matches the root "/mnt/usb/". Blank entries are skipped.
  for (const std::string& a : allowed) {
    std::string entry = Trim(a);
    if (entry.empty()) continue;
    if (platform::HasDriveLetters()) {
      if (std::toupper(static_cast<unsigned char>(entry[0])) ==
          std::toupper(static_cast<unsigned char>(root[0])))
        return true;
    } else if (IncludeTrailingDelimiter(entry) == root) {
      return true;
    }
  }
  return false;
}

// The drive that holds the operating system: the Windows folder's, or the Linux root's.
std::string SystemDriveRoot() {
  std::string windows = platform::WindowsDirectory();
  // The first three characters are the root: "C:\Windows" gives "C:\".
  if (!windows.empty()) return windows.substr(0, 3);
  return platform::DriveRootOf("/");
}

}  // namespace

std::string ChooseDefaultDrive(const std::vector<std::string>& args) {
  std::vector<std::string> allowed;
  std::string value;
  if (FindSwitchValue(args, "inst", value, false) && !value.empty()) allowed = Split(value, ',');

  const std::string systemRoot = SystemDriveRoot();
  std::vector<std::string> roots = platform::ListDriveRoots();
  // The first pass leaves out the system drive and the second admits it. With 200 GB free on
  // system drive C and 5 GB on a fixed, writable D, D is chosen; C is taken only when the first
  // pass finds nothing.
  for (int pass = 0; pass < 2; ++pass) {
    std::string best;
    uint64_t bestFree = 0;
    for (const std::string& root : roots) {
      if (pass == 0 && EqualsNoCase(root, systemRoot)) continue;
      if (!IsDriveReady(root)) continue;
      // A list from the switch replaces the test for fixed drives, so a removable drive can be
      // chosen when it is named.
      if (!allowed.empty()) {
        if (!Allowed(root, allowed)) continue;
      } else if (platform::GetDriveKind(root) != platform::kDriveFixed) {
        continue;
      }
      uint64_t freeBytes = 0, total = 0, totalFree = 0;
      if (!DiskFreeSpace(root, freeBytes, total, totalFree)) continue;
      // Starting from 0, a full drive is never picked, and on a tie the drive listed first stays.
      // The write test runs only for a drive that would win.
      if (freeBytes > bestFree && IsDirWritable(root)) {
        best = root;
        bestFree = freeBytes;
      }
    }
    if (!best.empty()) return best;
  }
  return {};
}

std::string FreeDriveLetter() {
  if (!platform::HasDriveLetters()) return {};
  std::vector<std::string> roots = platform::ListDriveRoots();
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    std::string root = std::string(1, letter) + ":" + platform::PathDelim();
    bool listed = false;
    for (const std::string& r : roots) listed = listed || EqualsNoCase(r, root);
    // A listed letter whose drive is not ready counts as free too. With C ready and D not listed
    // the answer is "D:", without a delimiter.
    if (!listed || !IsDriveReady(root)) return std::string(1, letter) + ":";
  }
  return {};
}

Status MapPartitionLetter(int disk, int partition, const std::string& letter, bool map) {
  return platform::DefinePartitionLetter(disk, partition, letter, map);
}

uint64_t TotalMemory() { return platform::CurrentSystemFacts().totalMemory; }
uint64_t AvailableMemory() { return platform::CurrentSystemFacts().availableMemory; }

}  // namespace vk
