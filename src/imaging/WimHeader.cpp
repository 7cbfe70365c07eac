/*
 * Turns the first 208 bytes of a WIM file into a WimHeader and refuses one that contradicts itself
 * or the file's size. ParseWimHeader decodes the little-endian fields first, using
 * ReadResourceHeader for the embedded resource headers, and then checks them one after another, so
 * the first fault found gives the error text. ResourceInsideFile is the bounds test it applies to
 * resources the header places.
 */
#include "imaging/WimHeader.h"

#include <cstdio>
#include <cstring>

#include "platform/LittleEndian.h"

namespace vk::imaging {

using platform::Le16;
using platform::Le32;
using platform::Le64;

const char* CompressionName(Compression compression) {
  switch (compression) {
    case Compression::None: return "none";
    case Compression::Xpress: return "XPRESS";
    case Compression::Lzx: return "LZX";
    case Compression::Lzms: return "LZMS";
  }
  return "unknown";
}

// The first eight bytes hold two values: the low 56 bits are the stored size and the top byte is
// the flags. The bytes 10 00 00 00 00 00 00 04 give size 16 and kResCompressed.
ResourceHeader ReadResourceHeader(const uint8_t* p) {
  ResourceHeader r;
  r.sizeInWim = Le64(p) & 0x00FFFFFFFFFFFFFFull;
  r.flags = p[7];
  r.offset = Le64(p + 8);
  r.uncompressedSize = Le64(p + 16);
  return r;
}

// Subtracting after the offset check avoids a sum that could wrap. In a file of 1000 bytes, offset
// 900 with size 100 passes and with size 101 fails; offset 1000 passes with size 0.
bool ResourceInsideFile(const ResourceHeader& r, uint64_t fileSize) {
  return r.offset <= fileSize && r.sizeInWim <= fileSize - r.offset;
}

Result<WimHeader> ParseWimHeader(const std::string& bytes, uint64_t fileSize) {
  if (bytes.size() < kWimHeaderSize || fileSize < kWimHeaderSize) {
    return MakeError("the file is too short to be a WIM file (" + std::to_string(fileSize) +
                     " bytes)");
  }
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  if (std::memcmp(p, "MSWIM\0\0\0", 8) != 0) {
    return MakeError("not a WIM file: the signature \"MSWIM\" is missing");
  }
  WimHeader h;
  h.headerSize = Le32(p + 8);
  h.version = Le32(p + 12);
  h.flags = Le32(p + 16);
  h.chunkSize = Le32(p + 20);
  std::memcpy(h.guid.data(), p + 24, 16);
  h.partNumber = Le16(p + 40);
  h.totalParts = Le16(p + 42);
  h.imageCount = Le32(p + 44);
  h.blobTable = ReadResourceHeader(p + 48);
  h.xmlData = ReadResourceHeader(p + 72);
  h.bootMetadata = ReadResourceHeader(p + 96);
  h.bootIndex = Le32(p + 120);
  h.integrityTable = ReadResourceHeader(p + 124);

  if (h.headerSize != kWimHeaderSize) {
    return MakeError("damaged WIM header: header size " + std::to_string(h.headerSize) +
                     " instead of 208");
  }
  if (h.version != kVersionDefault && h.version != kVersionSolid) {
    return MakeError("unsupported WIM version 0x" + [&] {
      char text[16];
      std::snprintf(text, sizeof text, "%x", h.version);
      return std::string(text);
    }());
  }
  if (h.flags & kHdrCompression) {
    // Equality with one flag demands exactly one format bit: LZX and LZMS together make
    // 0x000C0000, which equals none of them and ends in the error.
    const uint32_t formats =
        h.flags & (kHdrCompressXpress | kHdrCompressLzx | kHdrCompressLzms | kHdrCompressXpress2);
    if (formats == kHdrCompressXpress || formats == kHdrCompressXpress2) {
      h.compression = Compression::Xpress;
    } else if (formats == kHdrCompressLzx) {
      h.compression = Compression::Lzx;
    } else if (formats == kHdrCompressLzms) {
      h.compression = Compression::Lzms;
    } else {
      return MakeError("damaged WIM header: the compression flags name no single known format");
    }
    const uint32_t c = h.chunkSize;
    // c & (c - 1) clears the lowest set bit, so it is zero for a power of two: 32768 gives 0,
    // 12288 gives 8192.
    if (c < (1u << 12) || c > (1u << 26) || (c & (c - 1)) != 0) {
      return MakeError("damaged WIM header: chunk size " + std::to_string(c) +
                       " is not a power of two from 4096 to 64 MiB");
    }
  }
  if (h.totalParts == 0 || h.partNumber == 0 || h.partNumber > h.totalParts) {
    return MakeError("damaged WIM header: part " + std::to_string(h.partNumber) + " of " +
                     std::to_string(h.totalParts));
  }
  if (h.imageCount > kMaxImages) {
    return MakeError("damaged WIM header: " + std::to_string(h.imageCount) +
                     " images is more than a WIM file may hold");
  }
  if (!ResourceInsideFile(h.blobTable, fileSize)) {
    return MakeError("damaged WIM header: the blob table lies outside the file");
  }
  if (!ResourceInsideFile(h.xmlData, fileSize)) {
    return MakeError("damaged WIM header: the XML data lies outside the file");
  }
  if (!h.integrityTable.Empty() && !ResourceInsideFile(h.integrityTable, fileSize)) {
    return MakeError("damaged WIM header: the integrity table lies outside the file");
  }
  return h;
}

}  // namespace vk::imaging
