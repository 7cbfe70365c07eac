// Fuzz target for the volume probe: the reader of FAT, exFAT and NTFS boot sectors, root
// folders, allocation tables and bitmaps that describes partitions without mounting them.
//
// An input is the start of a volume; the volume is as long as the first four bytes of the input
// say (up to 4 GiB, never shorter than the input), and everything past the input reads as
// zeros. Besides the sanitizers' findings, the target stops when an answer breaks the probe's
// promises: a known file-system name, free space within the total, and no read outside the
// volume.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "disk/uVolumeProbe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint64_t length = size;
  if (size >= 4) {
    uint64_t declared = uint64_t(data[0]) | uint64_t(data[1]) << 8 | uint64_t(data[2]) << 16 |
                        uint64_t(data[3]) << 24;
    if (declared > length) length = declared;
  }
  auto read = [&](uint64_t offset, void* buffer, size_t bytes) -> vk::Status {
    if (offset > length || bytes > length - offset) std::abort();  // outside the volume
    auto* out = static_cast<uint8_t*>(buffer);
    std::memset(out, 0, bytes);
    if (offset < size) std::memcpy(out, data + offset, std::min<uint64_t>(bytes, size - offset));
    return vk::Status::Ok();
  };
  for (bool withSpace : {false, true}) {
    auto facts = vk::ProbeVolume(read, length, withSpace);
    if (!facts) {
      if (facts.error().text.empty()) std::abort();
      continue;
    }
    const std::string& fs = facts->Info.FileSystem;
    if (fs != "FAT" && fs != "FAT32" && fs != "exFAT" && fs != "NTFS") std::abort();
    if (facts->FreeBytes && facts->TotalBytes && *facts->FreeBytes > *facts->TotalBytes)
      std::abort();
    if (facts->TotalBytes && *facts->TotalBytes > length) std::abort();
  }
  return 0;
}
