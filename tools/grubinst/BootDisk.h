// The disk grubinst works on, opened through the boot-entry write access of the platform's disk
// facility: writes reach only sector 0's boot code and the sectors in front of the first
// partition, and bytes 440..511 of sector 0 can never change (docs/disks.md).
#pragma once

#include <memory>
#include <string>

#include "GapLayout.h"
#include "platform/PhysicalDisk.h"

namespace vk::grubinst {

class BootDisk {
 public:
  // Opens disk N for the boot-entry writes (`write`) or for reading only. Fails with "can't lock
  // disk (hdN) ..." when another program holds it and with "disk (hdN) ..." and the facility's
  // reason otherwise.
  static Result<BootDisk> Open(int number, bool write);

  int number() const { return number_; }
  uint64_t sectors() const { return disk_->size() / kSector; }

  // Reads `count` sectors from `lba` (fails past the disk's end).
  Result<std::string> ReadSectors(uint64_t lba, uint32_t count);
  Result<Sector> ReadSector(uint64_t lba);
  // Writes whole sectors at `lba` and flushes them.
  Status WriteSectors(uint64_t lba, const std::string& bytes);

 private:
  BootDisk(int number, std::unique_ptr<platform::PhysicalDisk> disk)
      : number_(number), disk_(std::move(disk)) {}
  int number_;
  std::unique_ptr<platform::PhysicalDisk> disk_;
};

}  // namespace vk::grubinst
