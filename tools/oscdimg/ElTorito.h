// El Torito: the boot record volume descriptor and the boot catalogue (docs/oscdimg.md,
// "El Torito"). Every entry boots without emulation; the first entry is the default entry of the
// validation entry's platform, each further one gets a section of its own. The boot images are
// stored unchanged: no boot information table is patched into them.
#pragma once

#include <string>
#include <vector>

#include "CommandLine.h"
#include "ImageLayout.h"
#include "platform/Result.h"

namespace vk::iso {

// Checks the boot files and gives their catalogue facts. The load count is the image's length in
// 512-byte sectors (SeaBIOS and others load that much at 0x7C0:0). A BIOS image whose count does
// not fit the 16-bit field is refused; a UEFI image of more than 0xFFFF sectors gets the count 0,
// which UEFI firmware reads as "the image reaches to the end of the medium" (it is a FAT volume
// that knows its own size). An empty file, a missing one, or a UEFI image that is not whole
// 512-byte sectors is refused.
Result<std::vector<BootImage>> PrepareBootImages(const std::vector<BootEntrySpec>& entries);

std::string BootRecordDescriptor(const ImagePlan& plan);
std::string BootCatalog(const ImagePlan& plan);

}  // namespace vk::iso
