// A small FAT volume with files and folders, made by the project's writer on an image file, and
// the faults the FAT check tests write into it (shared by the check's own tests and the
// comparison with the system's checker).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fs/fat/FatLayout.h"

namespace vk::test {

inline constexpr uint64_t kFatCheckImageSize = uint64_t{64} << 20;

struct FatFile {
  std::string path;  // "/Docs/A long name.txt"
  uint32_t firstCluster = 0;
  uint64_t size = 0;
};

struct FatCheckFixture {
  std::string image;
  bootmedia::fat::FatLayout layout;
  // "/readme.txt" (one cluster), "/big.bin" (five clusters), "/Docs/A long name.txt" (three
  // clusters), "/Docs/Sub/empty.bin" (none), in that order.
  std::vector<FatFile> files;
  // "/Docs" and "/Docs/Sub".
  std::vector<FatFile> folders;
};

// Makes the volume over the whole image file (kFatCheckImageSize bytes); fails the test when it
// cannot be made.
FatCheckFixture MakeFatCheckFixture(const std::string& image, bootmedia::fat::FatChoice type);

// The table entry of `cluster` in table copy `copy` (0-based), written straight into the image;
// copy -1 writes every copy.
void SetFatEntry(const FatCheckFixture& fixture, uint32_t cluster, uint32_t value, int copy = -1);
// The end-of-chain and bad-cluster marks of the fixture's FAT type.
uint32_t EndMark(const FatCheckFixture& fixture);
uint32_t BadMark(const FatCheckFixture& fixture);

// One fault written into a fresh fixture, and the texts the check's findings must contain.
struct FatFault {
  std::string name;
  std::function<void(const FatCheckFixture&)> apply;
  std::vector<std::string> findings;
};
std::vector<FatFault> FatFaults();

}  // namespace vk::test
