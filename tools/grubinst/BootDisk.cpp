/*
 * Wraps one physical disk so that the rest of grubinst reads and writes it in 512-byte sectors.
 * Open picks the access mode and refuses other sector sizes. Later calls turn a sector number into
 * a byte offset and put their own context in front of the platform's error text.
 */
#include "BootDisk.h"

#include <cstring>

namespace vk::grubinst {

Result<BootDisk> BootDisk::Open(int number, bool write) {
  const std::string name = "(hd" + std::to_string(number) + ")";
  auto disk = platform::PhysicalDisk::Open(
      number, write ? platform::DiskAccess::BootEntry : platform::DiskAccess::Read);
  if (!disk) {
    // A disk held by another program keeps its own code and wording, so a caller can tell it from
    // a disk that cannot be used at all.
    if (disk.error().code == kErrSharingViolation)
      return MakeError(kErrSharingViolation, "can't lock disk " + name + ": " + disk.error().text);
    return MakeError(disk.error().code, "disk " + name + " cannot be used: " + disk.error().text);
  }
  if ((*disk)->sectorSize() != kSector)
    return MakeError(kErrNotSupported, "disk " + name + " has " +
                                           std::to_string((*disk)->sectorSize()) +
                                           "-byte sectors; grubinst writes 512-byte sectors only");
  return BootDisk(number, std::move(*disk));
}

Result<std::string> BootDisk::ReadSectors(uint64_t lba, uint32_t count) {
  // The last sector may be included: with 1000 sectors, a read of 4 from sector 996 passes and one
  // from 997 fails.
  if (lba + count > sectors())
    return MakeError(kErrInvalidParameter, "sector " + std::to_string(lba + count - 1) +
                                               " lies past the end of the disk");
  std::string bytes(size_t{count} * kSector, '\0');
  if (Status s = disk_->Read(lba * kSector, bytes.data(), bytes.size()); !s)
    return MakeError(s.error().code, "cannot read the disk: " + s.error().text);
  return bytes;
}

Result<Sector> BootDisk::ReadSector(uint64_t lba) {
  auto bytes = ReadSectors(lba, 1);
  if (!bytes) return bytes.error();
  Sector s;
  std::memcpy(s.data(), bytes->data(), kSector);
  return s;
}

Status BootDisk::WriteSectors(uint64_t lba, const std::string& bytes) {
  if (Status s = disk_->Write(lba * kSector, bytes.data(), bytes.size()); !s)
    return MakeError(s.error().code, "cannot write the disk: " + s.error().text);
  // Install relies on this flush: the sectors behind the boot code must have gone out before
  // sector 0 is written.
  if (Status s = disk_->Flush(); !s)
    return MakeError(s.error().code, "cannot write the disk: " + s.error().text);
  return Status::Ok();
}

}  // namespace vk::grubinst
