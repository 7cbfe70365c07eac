// The boot code grubinst writes, made at build time and kept in the folder "grubinst-boot"
// beside the program: mbr.bin (the 440 bytes of sector 0) and core.img (GRUB's i386-pc core).
#pragma once

#include <string>

#include "platform/Result.h"

namespace vk::grubinst {

struct BootFiles {
  std::string mbrCode;  // exactly 440 bytes
  std::string core;     // whole 512-byte sectors, GRUB's disk start-up sector first
};

std::string BootFilesFolder();
// Loads and checks both files; the error names the missing or wrong file.
Result<BootFiles> LoadBootFiles();

}  // namespace vk::grubinst
