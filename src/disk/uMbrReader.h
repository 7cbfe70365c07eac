// The project's own reader of MBR partition tables: the master boot record and the chain of
// extended boot records inside an extended container. It produces the same entry list as the
// system's extended drive layout: four slots of the master boot record, then four slots per
// extended boot record, with containers and links kept so that the numbering can drop them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "disk/uPartitionLayout.h"
#include "disk/uSectorIo.h"
#include "platform/PhysicalDisk.h"
#include "platform/Result.h"

namespace vk {

// One 16-byte slot of a boot record.
struct TMbrRecord {
  uint8_t Boot = 0;
  uint8_t Type = 0;
  uint32_t RelativeSector = 0;
  uint32_t SectorCount = 0;
  // An unused slot: the system ignores a slot of type 0 or without sectors.
  bool Empty() const { return Type == 0 || SectorCount == 0; }
};

// A decoded boot record sector.
struct TMbrSector {
  bool HasSignature = false;  // bytes 510 and 511 are 0x55 0xAA
  uint32_t DiskSignature = 0;
  std::array<TMbrRecord, 4> Records{};
};

// Decodes the first 512 bytes of `sector`. The caller guarantees that many bytes.
TMbrSector ParseMbrSector(const uint8_t* sector);
// The record carries a slot of the GPT protective type 0xEE: the disk is a GPT disk.
bool IsProtectiveMbr(const TMbrSector& mbr);
// Every used slot has a boot indicator of 0x00 or 0x80; anything else is not a partition table
// (for instance the boot sector of a file system that fills the whole disk).
bool HasValidBootIndicators(const TMbrSector& mbr);

// Reads the whole MBR layout of a disk whose first sector decoded as `mbr` (with signature and
// valid boot indicators). Fails with a text naming the slot or record when a partition or an
// extended boot record lies outside the disk or its container, when the chain loops or is longer
// than the reader accepts, or when a sector cannot be read.
Result<TDriveLayout> ReadMbrLayout(platform::PhysicalDisk& disk, const TSectorGeometry& g,
                                   const TMbrSector& mbr);

}  // namespace vk
