// Helpers of the grubinst tests: MBR disk images with known contents and the tool as a process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/media/UdTestSupport.h"

namespace vk::test {

struct PartitionSpec {
  uint32_t start = 0;
  uint32_t sectors = 0;
  uint8_t type = 0x0C;
  bool active = false;
};

// An image of `sectors` sectors: sector 0 with boot code bytes of a seeded pattern, the disk
// signature `signature`, the entries and 55 AA; every other sector in front of the partitions
// and the first sectors of each partition filled with patterns, so that a write or a restore
// that touches the wrong bytes shows.
void MakeMbrImage(const std::string& path, uint32_t sectors,
                  const std::vector<PartitionSpec>& parts, uint32_t signature = 0x1A2B3C4D);

std::string GrubinstPath();
// The boot code copied beside the tool (grubinst-boot/mbr.bin).
std::string GrubinstMbrCode();
// Runs grubinst with the arguments, each quoted.
ToolRun RunGrubinst(const std::vector<std::string>& args);
// The last non-blank line of a tool's output.
std::string LastLine(const std::string& output);
// MD5 of a whole file.
std::string FileDigest(const std::string& path);

}  // namespace vk::test
