/*
 * Finds the boot code beside the running program and loads it into memory, checking the sizes that
 * Install later relies on when it copies the bytes to disk.
 */
#include "BootFiles.h"

#include "GapLayout.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"

namespace vk::grubinst {

std::string BootFilesFolder() {
  const std::string exe = platform::ExecutablePath();
  // Without a separator the result is npos, and npos + 1 wraps to 0, which leaves a plain relative
  // folder name.
  const size_t cut = exe.find_last_of("/\\");
  return exe.substr(0, cut + 1) + "grubinst-boot";
}

Result<BootFiles> LoadBootFiles() {
  const std::string folder = BootFilesFolder() + platform::PathDelim();
  BootFiles files;
  auto mbr = platform::ReadFileBytes(folder + "mbr.bin");
  if (!mbr)
    return MakeError(kErrFileNotFound,
                     "the boot code " + folder + "mbr.bin cannot be read: " + mbr.error().text);
  // Install copies exactly this many bytes out of the string without looking at its length.
  if (mbr->size() != kBootCodeBytes)
    return MakeError(kErrInvalidParameter,
                     "the boot code " + folder + "mbr.bin is not 440 bytes long");
  auto core = platform::ReadFileBytes(folder + "core.img");
  if (!core)
    return MakeError(kErrFileNotFound,
                     "the GRUB core " + folder + "core.img cannot be read: " + core.error().text);
  if (core->size() < 2 * kSector)
    return MakeError(kErrInvalidParameter, "the GRUB core " + folder + "core.img is too short");
  // Rounds up to whole sectors with zero bytes: 1025 bytes become 3 sectors, 1536 bytes.
  core->resize((core->size() + kSector - 1) / kSector * kSector, '\0');
  files.mbrCode = std::move(*mbr);
  files.core = std::move(*core);
  return files;
}

}  // namespace vk::grubinst
