#include "PhysicalDisk.h"

#include "DiskSandbox.h"
#include "internal/BootEntryDisk.h"
#include "internal/RealDisks.h"

namespace vk::platform {

bool DiskSandboxActive() { return SandboxVariableSet(); }

std::vector<DiskDescription> ListPhysicalDisks() {
  if (!SandboxVariableSet()) return internal::ListRealDisks();
  std::vector<DiskDescription> disks;
  auto sandbox = ActiveSandbox();
  if (!sandbox) return disks;  // a malformed sandbox shows no disk rather than the real ones
  for (const SandboxDisk& d : *sandbox) {
    auto description = DescribeSandboxDisk(d);
    if (description) disks.push_back(std::move(description).value());
  }
  return disks;
}

namespace {
Result<SandboxDisk> FindSandboxDisk(int number) {
  auto sandbox = ActiveSandbox();
  if (!sandbox) return sandbox.error();
  if (number < 0 || number >= static_cast<int>(sandbox->size()))
    return MakeError(kErrFileNotFound, "there is no disk " + std::to_string(number));
  return (*sandbox)[number];
}
}  // namespace

Result<DiskDescription> DescribePhysicalDisk(int number) {
  if (!SandboxVariableSet()) return internal::DescribeRealDisk(number);
  auto disk = FindSandboxDisk(number);
  if (!disk) return disk.error();
  return DescribeSandboxDisk(*disk);
}

namespace {
// Opens the disk of the mode in force for reading or for writing, without any guard.
Result<std::unique_ptr<PhysicalDisk>> OpenUnguarded(int number, DiskAccess access) {
  if (!SandboxVariableSet()) return internal::OpenRealDisk(number, access);
  auto disk = FindSandboxDisk(number);
  if (!disk) return disk.error();
  return OpenSandboxDisk(*disk, access);
}
}  // namespace

Result<std::unique_ptr<PhysicalDisk>> PhysicalDisk::Open(int number, DiskAccess access) {
  if (access == DiskAccess::Read) return OpenUnguarded(number, access);
  auto d = DescribePhysicalDisk(number);
  if (!d) return d.error();
  if (access == DiskAccess::ReadWrite && (d->holdsSystem || d->holdsProgram))
    return MakeError(kErrAccessDenied,
                     "disk " + std::to_string(number) + " holds the running " +
                         (d->holdsSystem ? "system" : "program") + " and is never written");
  auto opened = OpenUnguarded(number, DiskAccess::ReadWrite);
  if (!opened || access == DiskAccess::ReadWrite) return opened;
  // Boot-entry writes: the ranges are read from the table as it is now, while the disk is held
  // exclusively, so that nobody can move them under the guard.
  auto ranges = internal::ReadBootEntryRanges(**opened);
  if (!ranges) return ranges.error();
  return internal::MakeBootEntryDisk(std::move(opened).value(), std::move(ranges).value());
}

bool IsDiskHeldElsewhere(int number) {
  if (SandboxVariableSet()) {
    auto disk = FindSandboxDisk(number);
    return disk.ok() && IsSandboxDiskHeld(*disk);
  }
  auto opened = internal::OpenRealDisk(number, DiskAccess::ReadWrite);
  return !opened.ok() && opened.error().code == kErrSharingViolation;
}

}  // namespace vk::platform
