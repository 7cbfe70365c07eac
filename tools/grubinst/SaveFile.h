// The save file of an install: the sectors grubinst overwrote, as they were, with the facts of
// the disk they belong to and a checksum of its own (docs/grubinst.md, "The save file").
#pragma once

#include <cstdint>
#include <string>

#include "platform/Result.h"

namespace vk::grubinst {

struct SaveData {
  uint64_t diskSectors = 0;    // size of the disk in 512-byte sectors
  uint32_t diskSignature = 0;  // bytes 440..443 of sector 0
  uint32_t firstLba = 0;       // first saved sector (0)
  std::string sectors;         // the saved sectors, a whole number of 512-byte sectors
};

std::string EncodeSaveFile(const SaveData& data);
// Fails with a text naming what is wrong: marker, version, length or checksum.
Result<SaveData> DecodeSaveFile(const std::string& bytes);

// Writes the file beside its final name first and renames it at the end, so that a failed write
// leaves no half file. Fails when the file's folder does not exist.
Status WriteSaveFile(const std::string& path, const SaveData& data);
// Reads and checks a save file; the error names the file.
Result<SaveData> ReadSaveFile(const std::string& path);

}  // namespace vk::grubinst
