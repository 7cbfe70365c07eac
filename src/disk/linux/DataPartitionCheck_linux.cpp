// The read-only file-system check of a stick's data partition on Linux: the file system's own
// checker in its no-change mode, on the partition's own device (a loop device over exactly the
// partition for an image disk), never with an offset into a larger device.
#include <unistd.h>

#include "disk/linux/LinuxVolumes.h"
#include "disk/uDataPartitionCheck.h"
#include "platform/MountTable.h"
#include "platform/Process.h"
#include "platform/Strings.h"

namespace vk {

using namespace internal::linuxvol;

namespace {

// The checker of a file system and the package that brings it, or an empty program.
struct Checker {
  std::string program;
  std::string name;
  std::string package;
};

Checker FindChecker(const std::string& name, const std::string& package) {
  for (const char* dir : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/", "/usr/local/sbin/"})
    if (::access((std::string(dir) + name).c_str(), X_OK) == 0)
      return {std::string(dir) + name, name, package};
  return {"", name, package};
}

// The lines that tell what the checker found, without its frame lines.
std::string Findings(const std::string& output, bool fat) {
  std::string kept;
  for (const std::string& line : Split(output, '\n')) {
    std::string text = line;
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
    if (text.empty() || (fat && IsBenignFatCheckLine(text))) continue;
    if (!kept.empty()) kept += "\r\n";
    kept += text;
  }
  return kept;
}

}  // namespace

Result<TVolumeVerdict> CheckVolumeReadOnly(const TPartitionInfo& entry) {
  auto disk = DiskOf(entry);
  if (!disk) return disk.error();
  if (disk->isImage && !IsRoot()) {
    // No loop device without root rights: a FAT partition is read by the program's own check,
    // which needs only the image file.
    Result<TVolumeVerdict> own = CheckFatReadOnly(entry);
    if (own || own.error().code != kErrNotSupported) return own;
    return MakeError(kErrAccessDenied,
                     "checking a partition of an image disk needs root rights for a loop device");
  }
  // A mounted file system may be changing under the checker; it is unmounted first, as the
  // repairing check does. Unmounting changes nothing on the disk.
  if (const std::string existing = ExistingDeviceOf(entry); !existing.empty()) {
    auto mounts = platform::MountsOfDevice(existing);
    if (!mounts) return mounts.error();
    for (auto it = mounts->rbegin(); it != mounts->rend(); ++it)
      if (Status s = Unmount(it->mountPoint); !s) return s.error();
  }
  std::unique_ptr<LoopDevice> loop;
  auto device = DeviceFor(entry, loop);
  if (!device) return device.error();
  const std::string fs = FileSystemOnDevice(*device);

  Checker checker;
  if (fs == "FAT" || fs == "FAT32") {
    checker = FindChecker("fsck.fat", "dosfstools");
  } else if (fs == "exFAT") {
    checker = FindChecker("fsck.exfat", "exfatprogs");
  } else if (fs == "NTFS") {
    checker = FindChecker("ntfsfix", "ntfs-3g");
  } else {
    return MakeError(kErrNotSupported,
                     "the data partition holds no file system this program can check");
  }
  if (checker.program.empty())
    return MakeError(kErrFileNotFound,
                     checker.name + " is not installed (package " + checker.package + ")");
  auto run = platform::RunAndCapture(platform::JoinCommandLine({checker.program, "-n", *device}),
                                     "", 1 << 20);
  if (loop) {
    if (Status s = loop->Detach(); !s) return s.error();
  }
  if (!run) return run.error();
  const bool fat = checker.name == "fsck.fat";
  const std::string findings = Findings(run->bytes, fat);
  TVolumeVerdict verdict;
  // fsck.fat answers 1 for the label it cannot read as well; only lines beyond that count.
  verdict.Clean = run->exitCode == 0 || (fat && run->exitCode == 1 && findings.empty());
  if (!verdict.Clean) {
    verdict.Findings = findings.empty() ? checker.name + " -n: exit code " +
                                              std::to_string(run->exitCode)
                                        : findings;
  }
  return verdict;
}

}  // namespace vk
