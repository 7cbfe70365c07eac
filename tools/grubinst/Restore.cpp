/*
 * Puts a disk's boot code back, either from a save file or from the previous boot record that the
 * install kept on the disk itself. Both routes read the live sector 0 and finish their checks
 * before the first write, so a refused restore changes nothing. Sector 0 is written first, merged
 * with the partition table now on the disk, and the sectors from 1 on follow.
 */
#include "Restore.h"

#include <algorithm>
#include <cstring>

#include "BootDisk.h"
#include "DiskChecks.h"
#include "GapLayout.h"
#include "SaveFile.h"
#include "platform/LittleEndian.h"

namespace vk::grubinst {

namespace {

std::string Bytes(const Sector& s) {
  return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

// The lowest start of a used partition entry, or 1 when there is none: the boot-entry access
// then allows sector 0 alone, and a restore must not write sector 0 and fail on the rest.
uint64_t FirstPartitionLba(const Sector& s0, uint64_t diskSectors) {
  // One past the disk size stands for "none found". When every used entry starts beyond the end of
  // the disk, the result is 1 as well.
  uint64_t first = diskSectors + 1;
  for (int i = 0; i < 4; ++i) {
    // The table begins at byte 446 with 16 bytes per entry, so entry 2 is at 478. Byte 4 is the
    // type, 0 for an unused entry, and bytes 8 to 11 hold the start sector.
    const uint8_t* e = s0.data() + 446 + 16 * i;
    if (e[4] != 0) first = std::min<uint64_t>(first, platform::Le32(e + 8));
  }
  return first > diskSectors ? 1 : first;
}

// Sector 0 with `code`'s boot code and the table that is on the disk now.
std::string WithLiveTable(const Sector& live, const uint8_t* code) {
  Sector out = live;
  std::memcpy(out.data(), code, kBootCodeBytes);
  return Bytes(out);
}

}  // namespace

Status RestoreFromFile(const Options& o) {
  auto save = ReadSaveFile(o.restoreFile);
  if (!save) return save.error();
  auto disk = BootDisk::Open(o.disk, true);
  if (!disk) return disk.error();
  auto s0 = disk->ReadSector(0);
  if (!s0) return s0.error();
  const std::string name = "(hd" + std::to_string(o.disk) + ")";
  if (save->diskSignature != DiskSignature(*s0) || save->diskSectors != disk->sectors())
    return MakeError(kErrInvalidParameter, "the save file " + o.restoreFile +
                                               " belongs to another disk than " + name +
                                               " (disk signature or size differ)");
  const uint64_t count = save->sectors.size() / kSector;
  // The save covers sectors 0 to count - 1, so with a partition at 63 a count of 63 still fits and
  // 64 is refused.
  if (count > FirstPartitionLba(*s0, disk->sectors()))
    return MakeError(kErrInvalidParameter, "the save file " + o.restoreFile +
                                               " reaches into the first partition of " + name);
  const auto* saved = reinterpret_cast<const uint8_t*>(save->sectors.data());
  if (Status s = disk->WriteSectors(0, WithLiveTable(*s0, saved)); !s) return s;
  // Sector 0 is cut off here because its merged form is already written.
  if (count > 1) return disk->WriteSectors(1, save->sectors.substr(kSector));
  return Status::Ok();
}

Status RestorePrevious(const Options& o) {
  auto disk = BootDisk::Open(o.disk, true);
  if (!disk) return disk.error();
  auto s0 = disk->ReadSector(0);
  if (!s0) return s0.error();
  auto lba1 = disk->ReadSector(kHelperLba);
  if (!lba1) return lba1.error();
  const std::string name = "(hd" + std::to_string(o.disk) + ")";
  auto helper = DecodeHelper(*lba1);
  if (!helper)
    return MakeError(kErrInvalidParameter, "grubinst's boot code is not installed on " + name);
  if (helper->usedSectors > FirstPartitionLba(*s0, disk->sectors()))
    return MakeError(kErrInvalidParameter,
                     "grubinst's sectors on " + name + " reach into the first partition");
  auto previous = disk->ReadSector(helper->previousLba);
  if (!previous) return previous.error();
  if (Status s = disk->WriteSectors(0, WithLiveTable(*s0, previous->data())); !s) return s;
  // usedSectors counts sector 0 too: a value of 20 clears sectors 1 to 19. This comes last, so
  // that a failed write of sector 0 leaves the helper sector in place for another try.
  return disk->WriteSectors(1, std::string(size_t{helper->usedSectors - 1} * kSector, '\0'));
}

}  // namespace vk::grubinst
