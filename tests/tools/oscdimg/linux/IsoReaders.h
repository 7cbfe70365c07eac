// Reading the builder's images back in the tests: with the readers of the system (xorriso,
// 7-Zip, isoinfo, udfinfo) and, for the few facts no reader prints, straight from the image's
// bytes (the El Torito catalogue, the UDF allocation descriptors of a file).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vk::test {

// Every file and folder below `root` by relative path: folders map to "/", files to contents.
std::map<std::string, std::string> ReadTree(const std::string& root);

// Extracts the whole image with xorriso (ISO 9660 with Joliet names) or 7-Zip (which takes the
// UDF tree when there is one) into `folder`.
void ExtractWithXorriso(const std::string& image, const std::string& folder);
void ExtractWith7Zip(const std::string& image, const std::string& folder);

// `count` sectors of 2048 bytes from the image.
std::string ReadSectors(const std::string& image, uint64_t sector, uint32_t count = 1);

struct CatalogEntry {
  uint8_t platform = 0;
  uint8_t indicator = 0;   // 0x88 bootable
  uint8_t media = 0;       // 0 no emulation
  uint16_t loadSegment = 0;
  uint16_t loadCount = 0;
  uint32_t sector = 0;
};
// The boot catalogue's entries in order (default entry first), through the boot record at sector
// 17. Adds a test failure and returns nothing when the image has no valid catalogue.
std::vector<CatalogEntry> ReadBootCatalog(const std::string& image);

struct UdfExtent {
  uint32_t length = 0;  // bytes
  uint32_t block = 0;   // partition-relative
};
struct UdfFile {
  bool found = false;
  uint64_t size = 0;
  uint32_t partitionStart = 0;
  std::vector<UdfExtent> extents;
};
// Walks the UDF structures (anchor at 256, partition and logical volume descriptors, file set,
// root folder) to the file `name` in the root folder and returns its allocation descriptors.
UdfFile FindUdfRootFile(const std::string& image, const std::string& name);

}  // namespace vk::test
