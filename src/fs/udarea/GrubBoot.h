// The BIOS boot code of a UD area: GRUB's i386-pc boot.img in the MBR and its core.img after the
// header, both made by Debian's GRUB at build time and patched here for their position, and the
// boot configuration sector through which the core finds the two file stores.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "fs/udarea/UdHeader.h"
#include "platform/Result.h"

namespace vk::bootmedia::udarea {

struct BootImages {
  std::string bootImg;  // 512 bytes
  std::string coreImg;  // whole sectors or not; padded when written
};

// Reads boot.img and core.img from `folder`. Fails with a text naming the missing file.
Result<BootImages> LoadBootImages(const std::string& folder);

// MBR bytes 0..439: boot.img with the LBA of the core's first sector patched in. Fails when the
// image is not a 512-byte boot sector.
Result<std::array<uint8_t, kBootCodeBytes>> MakeBootCode(const std::string& bootImg,
                                                         uint64_t coreLba);

// core.img padded to whole sectors, its first sector's block list pointed at the sectors that
// follow it on the disk. Fails when the image is not an i386-pc core image.
Result<std::string> MakeCore(const std::string& coreImg, uint64_t coreLba);

// The boot configuration sector (LBA 2): a GRUB script, padded with line breaks, that opens the
// stores as (ud0) and (ud1) and reads the menu fb.cfg from the primary store.
std::array<uint8_t, kSector> MakeBootConfig(const UdHeader& header);

}  // namespace vk::bootmedia::udarea
