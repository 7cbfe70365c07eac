// What the XML data says about each image: names, sizes, counts, times and the facts of the
// Windows installation inside it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Result.h"

namespace vk::imaging {

struct WimImageInfo {
  uint32_t index = 0;        // 1-based
  bool described = false;    // the XML has an IMAGE element for this index
  std::string name;          // NAME
  std::string description;   // DESCRIPTION
  std::string displayName;   // DISPLAYNAME
  std::string displayDescription;
  uint64_t totalBytes = 0;
  uint64_t hardLinkBytes = 0;
  uint64_t dirCount = 0;
  uint64_t fileCount = 0;
  std::optional<uint64_t> creationTime;      // FILETIME: 100 ns steps since 1601 (UTC)
  std::optional<uint64_t> modificationTime;  // LASTMODIFICATIONTIME
  bool hasWindows = false;   // a WINDOWS element is present
  std::optional<uint32_t> arch;  // WINDOWS/ARCH: 0 x86, 5 ARM, 6 IA-64, 9 x64, 12 ARM64
  std::string productName;
  std::string editionId;
  std::string installationType;
  std::string productType;
  std::string defaultLanguage;
  std::string systemRoot;
  std::optional<uint32_t> major, minor, build, spBuild;
};

// The architecture's name as the imaging tools print it ("x86", "x86_64", "ARM", "ARM64",
// "IA64"), or the number when it is another.
std::string ArchitectureName(uint32_t arch);

// Decodes the XML data resource (UTF-16LE, usually after a byte-order mark) and returns one
// record per image 1..imageCount; an image the XML does not describe keeps only its index.
// Fails when the text is not UTF-16 or not well-formed XML, or its root is not WIM.
Result<std::vector<WimImageInfo>> ParseWimXml(const std::string& utf16, uint32_t imageCount);

// A FILETIME as "YYYY-MM-DD hh:mm:ss UTC".
std::string FileTimeText(uint64_t fileTime);

}  // namespace vk::imaging
