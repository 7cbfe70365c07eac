// The project's own reader of GUID partition tables. The primary header at LBA 1 is used when
// it and its entry array pass every check (signature, header CRC, own LBA, usable range on the
// disk, entry array on the disk and outside the usable range, entry array CRC); otherwise the
// backup header is read: at the place the primary header names, and at the last sector of the
// disk when that differs or the primary header is unusable.
#pragma once

#include "disk/uPartitionLayout.h"
#include "disk/uSectorIo.h"
#include "platform/PhysicalDisk.h"
#include "platform/Result.h"

namespace vk {

// Reads the GPT layout: the used entries in array order, numbered 1, 2, ... Fails with a text
// that names the fault of each header tried when neither header is usable, or the first entry
// that lies outside the usable range of the disk.
Result<TDriveLayout> ReadGptLayout(platform::PhysicalDisk& disk, const TSectorGeometry& g);

}  // namespace vk
