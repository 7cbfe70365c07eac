// The fixed header at the start of every WIM file (and of every part of a split set), and the
// 24-byte resource header it and the blob table use to place a resource in the file.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/Result.h"

namespace vk::imaging {

inline constexpr size_t kWimHeaderSize = 208;
inline constexpr size_t kResourceHeaderSize = 24;

// Header flags.
inline constexpr uint32_t kHdrCompression = 0x00000002;
inline constexpr uint32_t kHdrReadOnly = 0x00000004;
inline constexpr uint32_t kHdrSpanned = 0x00000008;
inline constexpr uint32_t kHdrWriteInProgress = 0x00000040;
inline constexpr uint32_t kHdrCompressXpress = 0x00020000;
inline constexpr uint32_t kHdrCompressLzx = 0x00040000;
inline constexpr uint32_t kHdrCompressLzms = 0x00080000;
inline constexpr uint32_t kHdrCompressXpress2 = 0x00200000;

// Resource header flags.
inline constexpr uint8_t kResFree = 0x01;
inline constexpr uint8_t kResMetadata = 0x02;
inline constexpr uint8_t kResCompressed = 0x04;
inline constexpr uint8_t kResSpanned = 0x08;
inline constexpr uint8_t kResSolid = 0x10;

// The two format versions: one blob per resource, and the version that allows solid resources
// (several blobs compressed together) and LZMS.
inline constexpr uint32_t kVersionDefault = 0x10d00;
inline constexpr uint32_t kVersionSolid = 0xe00;

// The compression formats, numbered as the solid resource header numbers them.
enum class Compression : uint32_t { None = 0, Xpress = 1, Lzx = 2, Lzms = 3 };
const char* CompressionName(Compression compression);

struct ResourceHeader {
  uint64_t sizeInWim = 0;        // 56 bits on disk: the stored (possibly compressed) size
  uint8_t flags = 0;             // kRes*
  uint64_t offset = 0;           // from the start of the file
  uint64_t uncompressedSize = 0;

  bool Empty() const { return sizeInWim == 0 && offset == 0 && uncompressedSize == 0; }
};

// Decodes the 24 bytes at `p` (the caller checks that they lie inside its buffer).
ResourceHeader ReadResourceHeader(const uint8_t* p);

struct WimHeader {
  uint32_t headerSize = 0;
  uint32_t version = 0;
  uint32_t flags = 0;
  uint32_t chunkSize = 0;
  std::array<uint8_t, 16> guid{};
  uint16_t partNumber = 0;
  uint16_t totalParts = 0;
  uint32_t imageCount = 0;
  ResourceHeader blobTable;
  ResourceHeader xmlData;
  ResourceHeader bootMetadata;
  uint32_t bootIndex = 0;
  ResourceHeader integrityTable;
  Compression compression = Compression::None;  // from the flags
};

// The most images a file may list. A header that claims more is refused before anything is sized
// by the count (a damaged count must not become a huge allocation).
inline constexpr uint32_t kMaxImages = 65535;

// Decodes and checks the header in `bytes` (at least kWimHeaderSize bytes) of a file of
// `fileSize` bytes. Fails with a text naming the first fault: a foreign signature, an unknown
// header size or version, a compression flag without exactly one known format, a chunk size that
// is not a power of two in 2^12..2^26 for a compressed file, an impossible part number or image
// count, or a blob table or XML resource that does not lie inside the file.
Result<WimHeader> ParseWimHeader(const std::string& bytes, uint64_t fileSize);

// True when `r` lies inside a file of `fileSize` bytes (no overflow of offset + size).
bool ResourceInsideFile(const ResourceHeader& r, uint64_t fileSize);

}  // namespace vk::imaging
