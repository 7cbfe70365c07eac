/*
 * Reads images by two ways: xorriso and 7-Zip unpack them into a folder that ReadTree turns into a
 * map, while ReadBootCatalog and FindUdfRootFile decode the on-disk structures themselves. Both
 * decoders get their bytes through ReadSectors, which counts in sectors of 2048 bytes. They check
 * a structure's mark before they follow the numbers in it, and a wrong mark becomes a test failure
 * with an empty or partly filled result.
 */
#include "tools/oscdimg/linux/IsoReaders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/LittleEndian.h"
#include "support/TestSupport.h"

namespace vk::test {
namespace {

namespace fs = std::filesystem;

const uint8_t* BytesAt(const std::string& s, size_t at) {
  return reinterpret_cast<const uint8_t*>(s.data() + at);
}

}  // namespace

std::map<std::string, std::string> ReadTree(const std::string& root) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(entry.path(), root).string();
    if (entry.is_directory()) {
      out[rel] = "/";
    } else {
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      out[rel] = bytes.str();
    }
  }
  return out;
}

void ExtractWithXorriso(const std::string& image, const std::string& folder) {
  // The quotes keep paths with spaces in one piece, and 2>&1 puts error messages into the same
  // stream as the normal output.
  RunTool("xorriso -osirrox on -indev '" + image + "' -extract / '" + folder + "' 2>&1");
}

void ExtractWith7Zip(const std::string& image, const std::string& folder) {
  RunTool("7zz x -y -o'" + folder + "' '" + image + "' 2>&1");
}

std::string ReadSectors(const std::string& image, uint64_t sector, uint32_t count) {
  std::ifstream in(image, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(sector * 2048));
  // Filled with zeros first, so after a short read the result still has its full length and
  // callers can index into it.
  std::string bytes(count * 2048u, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.gcount() != static_cast<std::streamsize>(bytes.size())) ADD_FAILURE() << "short read of " << image;
  return bytes;
}

std::vector<CatalogEntry> ReadBootCatalog(const std::string& image) {
  const std::string record = ReadSectors(image, 17);
  // The length 7 is given because the text starts with a zero byte, which would otherwise end it
  // at once.
  if (record.substr(0, 7) != std::string("\0CD001\1", 7) || record.compare(7, 23, "EL TORITO SPECIFICATION") != 0) {
    ADD_FAILURE() << "sector 17 holds no El Torito boot record";
    return {};
  }
  // The boot record holds the catalogue's sector number at byte 0x47.
  const std::string c = ReadSectors(image, platform::Le32(BytesAt(record, 0x47)));
  uint16_t sum = 0;
  // The first 32 bytes are the validation entry. Its sixteen 16-bit words must add up to 0 once
  // the carry is dropped, which the cast does.
  for (size_t i = 0; i < 32; i += 2)
    sum = static_cast<uint16_t>(sum + platform::Le16(BytesAt(c, i)));
  if (c[0] != 1 || static_cast<uint8_t>(c[30]) != 0x55 || static_cast<uint8_t>(c[31]) != 0xAA || sum != 0) {
    ADD_FAILURE() << "the boot catalogue's validation entry is not valid";
    return {};
  }
  auto entry = [&](size_t at, uint8_t platform) {
    CatalogEntry e;
    e.platform = platform;
    e.indicator = static_cast<uint8_t>(c[at]);
    e.media = static_cast<uint8_t>(c[at + 1]);
    e.loadSegment = platform::Le16(BytesAt(c, at + 2));
    e.loadCount = platform::Le16(BytesAt(c, at + 6));
    e.sector = platform::Le32(BytesAt(c, at + 8));
    return e;
  };
  // The default entry follows at byte 32 and has no platform of its own, so it takes the one from
  // the validation entry.
  std::vector<CatalogEntry> out{entry(32, static_cast<uint8_t>(c[1]))};
  // Further entries come in sections, each with a 32-byte header. Header 0x90 says that another
  // section follows, 0x91 marks the last.
  for (size_t at = 64; at + 64 <= c.size();) {
    const uint8_t header = static_cast<uint8_t>(c[at]);
    if (header != 0x90 && header != 0x91) break;
    const uint16_t count = platform::Le16(BytesAt(c, at + 2));
    for (uint16_t i = 0; i < count; ++i) out.push_back(entry(at + 32 + 32u * i, static_cast<uint8_t>(c[at + 1])));
    // Steps over the header and its entries: a section at 64 with one entry puts the next header
    // at 64 + 32 + 32 = 128.
    at += 32 + 32u * count;
    if (header == 0x91) break;
  }
  return out;
}

// Follows the chain from the anchor to the volume descriptors, the file set, the root folder and
// the named file. A name that is not in the root adds no failure; the caller has to look at
// `found`.
UdfFile FindUdfRootFile(const std::string& image, const std::string& name) {
  UdfFile result;
  const std::string anchor = ReadSectors(image, 256);
  if (platform::Le16(BytesAt(anchor, 0)) != 2) {
    ADD_FAILURE() << "no UDF anchor at sector 256";
    return result;
  }
  // The anchor gives the length in bytes; the loop needs sectors.
  const uint32_t vdsLength = platform::Le32(BytesAt(anchor, 16)) / 2048;
  const uint32_t vdsStart = platform::Le32(BytesAt(anchor, 20));
  uint32_t fsdBlock = 0;
  bool havePartition = false, haveVolume = false;
  for (uint32_t i = 0; i < vdsLength; ++i) {
    const std::string d = ReadSectors(image, vdsStart + i);
    const uint16_t tag = platform::Le16(BytesAt(d, 0));
    // Tag 5 is the partition, 6 the logical volume and 8 the end of the sequence. The first two
    // may come in either order, so each sets its own flag.
    if (tag == 5) {
      result.partitionStart = platform::Le32(BytesAt(d, 188));
      havePartition = true;
    } else if (tag == 6) {
      fsdBlock = platform::Le32(BytesAt(d, 252));
      haveVolume = true;
    } else if (tag == 8) {
      break;
    }
  }
  if (!havePartition || !haveVolume) {
    ADD_FAILURE() << "the UDF volume descriptor sequence lacks the partition or the logical volume";
    return result;
  }
  // Block numbers inside the partition count from its start, so they have to be shifted before a
  // sector is read.
  const auto block = [&](uint32_t b) { return ReadSectors(image, result.partitionStart + uint64_t{b}); };
  const std::string fsd = block(fsdBlock);
  if (platform::Le16(BytesAt(fsd, 0)) != 256) {
    ADD_FAILURE() << "no UDF file set descriptor";
    return result;
  }
  const std::string root = block(platform::Le32(BytesAt(fsd, 404)));
  // Tag 261 is a file entry, and file type 4 in byte 27 makes it a folder.
  if (platform::Le16(BytesAt(root, 0)) != 261 || root[27] != 4) {
    ADD_FAILURE() << "the UDF root is no folder entry";
    return result;
  }
  const uint32_t rootLength = platform::Le32(BytesAt(root, 176));
  // Reads the root's first extent, rounded up to whole sectors: a length of 2100 bytes takes 2.
  const std::string fids =
      ReadSectors(image, result.partitionStart + uint64_t{platform::Le32(BytesAt(root, 180))},
                  (rootLength + 2047) / 2048);
  for (size_t at = 0; at + 38 <= rootLength;) {
    if (platform::Le16(BytesAt(fids, at)) != 257) {
      ADD_FAILURE() << "broken file identifier at byte " << at << " of the UDF root";
      return result;
    }
    const uint8_t idLength = static_cast<uint8_t>(fids[at + 19]);
    const uint16_t iuLength = platform::Le16(BytesAt(fids, at + 36));
    std::string id;
    // The first byte of a stored name tells its character width. Names with 8 bits per character
    // are read; others stay empty and so don't match. The parent folder's entry has no name at
    // all.
    if (idLength > 0 && fids[at + 38 + iuLength] == 8) id = fids.substr(at + 38 + iuLength + 1, idLength - 1u);
    if (id == name) {
      const std::string entry = block(platform::Le32(BytesAt(fids, at + 24)));
      result.found = platform::Le16(BytesAt(entry, 0)) == 261;
      result.size = platform::Le64(BytesAt(entry, 56));
      const uint32_t eaLength = platform::Le32(BytesAt(entry, 168));
      const uint32_t adLength = platform::Le32(BytesAt(entry, 172));
      // Each descriptor takes 8 bytes, the length and then the block, and the list starts behind
      // the extended attributes.
      for (uint32_t k = 0; k + 8 <= adLength; k += 8) {
        const size_t ad = 176 + eaLength + k;
        result.extents.push_back(
            {platform::Le32(BytesAt(entry, ad)), platform::Le32(BytesAt(entry, ad + 4))});
      }
      return result;
    }
    // Entries are padded to a multiple of 4: with a 9-byte name, 38 + 9 = 47 becomes 48.
    at += (38 + iuLength + idLength + 3u) / 4 * 4;
  }
  return result;
}

}  // namespace vk::test
