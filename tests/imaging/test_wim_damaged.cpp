// Damaged and foreign files are refused with a text that names the fault, never crash or hang,
// and leave no target folder behind. Each case changes a few bytes of a fixture WIM (for faults
// inside an image's metadata, the metadata's SHA-1 is set right again, so that the parser itself
// must find them).
#include <gtest/gtest.h>

#include <functional>

#include "support/TestSupport.h"
#include "imaging/BlobTable.h"
#include "imaging/ImageExtractor.h"
#include "imaging/WimArchive.h"
#include "platform/Digest.h"
#include "platform/LittleEndian.h"
#include "platform/RawFile.h"

namespace vk::test {
namespace {

using platform::Le32;
using platform::Le64;
using platform::StoreLe32;
using platform::StoreLe64;

uint8_t* At(std::string& bytes, uint64_t offset) {
  return reinterpret_cast<uint8_t*>(bytes.data()) + offset;
}

// Where things lie in a fixture file, found through the blob table as the file states it.
struct WimLayout {
  uint64_t blobTable = 0;
  size_t blobEntries = 0;
  uint64_t metadataOffset = 0;  // the (stored, uncompressed) metadata resource of image 1
  uint64_t metadataSize = 0;
  size_t metadataEntry = 0;     // its blob table entry
};

WimLayout LayoutOf(const std::string& bytes) {
  WimLayout layout;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  layout.blobTable = Le64(p + 56);
  layout.blobEntries = static_cast<size_t>(Le64(p + 64) / imaging::kBlobEntrySize);
  for (size_t i = 0; i < layout.blobEntries; ++i) {
    const uint8_t* e = p + layout.blobTable + i * imaging::kBlobEntrySize;
    if (e[7] & imaging::kResMetadata) {
      layout.metadataEntry = i;
      layout.metadataOffset = Le64(e + 8);
      layout.metadataSize = Le64(e) & 0x00FFFFFFFFFFFFFFull;
    }
  }
  return layout;
}

// The entry in the stored metadata whose name is `name` (ASCII), found by its UTF-16 bytes.
uint64_t EntryNamed(const std::string& bytes, const WimLayout& layout, const std::string& name) {
  std::string utf16;
  for (char c : name) {
    utf16 += c;
    utf16 += '\0';
  }
  utf16 += std::string(2, '\0');
  const size_t at = bytes.find(utf16, layout.metadataOffset);
  EXPECT_NE(at, std::string::npos) << name;
  return at == std::string::npos ? 0 : at - 102;
}

// Sets the metadata's SHA-1 in the blob table to what the (changed) metadata now hashes to.
void RehashMetadata(std::string& bytes, const WimLayout& layout) {
  const std::string hex = platform::Sha1Hex(bytes.substr(layout.metadataOffset, layout.metadataSize));
  uint8_t* hash = At(bytes, layout.blobTable + layout.metadataEntry * imaging::kBlobEntrySize + 30);
  for (size_t i = 0; i < 20; ++i) hash[i] = static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
}

// The first blob table entry that is not metadata and, when `minimum` is set, is compressed and
// holds at least that many bytes; its file offset.
uint64_t DataEntry(const std::string& bytes, const WimLayout& layout, uint64_t minimum) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  for (size_t i = 0; i < layout.blobEntries; ++i) {
    const uint64_t e = layout.blobTable + i * imaging::kBlobEntrySize;
    const bool fits = minimum == 0 || ((p[e + 7] & imaging::kResCompressed) && Le64(p + e + 16) >= minimum);
    if (!(p[e + 7] & imaging::kResMetadata) && fits) return e;
  }
  ADD_FAILURE() << "no data entry of " << minimum << " bytes";
  return layout.blobTable;
}

// The blob table entry of the (first) solid resource: the entry whose uncompressed size is the
// solid marker. Its offset leads to the resource's 16-byte header (uncompressed size, chunk size,
// format) and the table of its chunks' stored sizes.
uint64_t SolidEntry(const std::string& bytes, const WimLayout& layout) {
  for (size_t i = 0; i < layout.blobEntries; ++i) {
    const uint64_t e = layout.blobTable + i * imaging::kBlobEntrySize;
    if ((bytes[e + 7] & imaging::kResSolid) &&
        Le64(reinterpret_cast<const uint8_t*>(bytes.data()) + e + 16) == imaging::kSolidResourceMarker) {
      return e;
    }
  }
  ADD_FAILURE() << "no solid resource";
  return layout.blobTable;
}

uint64_t SolidResource(std::string& bytes, const WimLayout& layout) {
  return Le64(At(bytes, SolidEntry(bytes, layout) + 8));
}

// The first blob inside the solid resource (not the resource's own entry).
uint64_t SolidBlobEntry(const std::string& bytes, const WimLayout& layout) {
  for (size_t i = 0; i < layout.blobEntries; ++i) {
    const uint64_t e = layout.blobTable + i * imaging::kBlobEntrySize;
    if ((bytes[e + 7] & imaging::kResSolid) &&
        Le64(reinterpret_cast<const uint8_t*>(bytes.data()) + e + 16) != imaging::kSolidResourceMarker) {
      return e;
    }
  }
  ADD_FAILURE() << "no blob in a solid resource";
  return layout.blobTable;
}

// The integrity table's resource in the header.
uint64_t IntegrityTable(std::string& bytes) { return Le64(At(bytes, 124 + 8)); }

// A byte of the first file's data, which the integrity table covers.
void FlipDataByte(std::string& b, const WimLayout& l) {
  const uint64_t e = DataEntry(b, l, 0);
  b[Le64(At(b, e + 8)) + 2] ^= 0x10;
}

struct DamageCase {
  const char* what;
  const char* fixture;
  std::function<void(std::string&, const WimLayout&)> damage;
  const char* expected;  // part of the refusal's text
  // For a split set: the damaged file becomes part 1 of two, and this makes part 2 from the
  // (undamaged) fixture bytes.
  std::function<void(std::string&)> secondPart = nullptr;
};

// Part 1 of a two-part set: the fixture with its part count raised.
void MakeFirstOfTwo(std::string& b, const WimLayout&) { platform::StoreLe16(At(b, 42), 2); }

const DamageCase kDamageCases[] = {
    {"truncated header", "lzx.wim", [](std::string& b, const WimLayout&) { b.resize(100); },
     "too short to be a WIM file"},
    {"foreign file", "lzx.wim", [](std::string& b, const WimLayout&) { b.replace(0, 5, "PK\3\4x"); },
     "signature"},
    {"header size", "lzx.wim", [](std::string& b, const WimLayout&) { StoreLe32(At(b, 8), 200); },
     "header size 200"},
    {"huge image count", "lzx.wim", [](std::string& b, const WimLayout&) { StoreLe32(At(b, 44), 70000); },
     "more than a WIM file may hold"},
    {"image count lies", "lzx.wim", [](std::string& b, const WimLayout&) { StoreLe32(At(b, 44), 2); },
     "header lists 2 images but the blob table has metadata for 1"},
    {"blob table offset", "lzx.wim",
     [](std::string& b, const WimLayout&) { StoreLe64(At(b, 56), b.size() + 10); },
     "the blob table lies outside the file"},
    {"XML offset", "lzx.wim", [](std::string& b, const WimLayout&) { StoreLe64(At(b, 80), b.size()); },
     "the XML data lies outside the file"},
    {"chunk size", "lzx.wim", [](std::string& b, const WimLayout&) { StoreLe32(At(b, 20), 3000); },
     "chunk size 3000"},
    {"truncated end", "lzx.wim", [](std::string& b, const WimLayout&) { b.resize(b.size() - 600); },
     "lies outside the file"},
    {"blob size lies", "lzx.wim",
     [](std::string& b, const WimLayout& l) {
       const uint64_t e = DataEntry(b, l, 0);
       StoreLe32(At(b, e), 0x7FFFFFFF);
     },
     "places a resource outside the file"},
    {"stored sizes differ", "none.wim",
     [](std::string& b, const WimLayout& l) {
       const uint64_t e = DataEntry(b, l, 0);
       StoreLe64(At(b, e + 16), Le64(At(b, e + 16)) + 1);
     },
     "two different sizes"},
    {"chunk table past the end", "lzx.wim",
     [](std::string& b, const WimLayout& l) {
       const uint64_t e = DataEntry(b, l, 32769);  // the compressed two-chunk file
       StoreLe32(At(b, Le64(At(b, e + 8))), 0x7FFFFFFF);
     },
     "a chunk begins past the end of the resource"},
    {"wrong chunk", "lzx.wim",
     [](std::string& b, const WimLayout& l) {
       const uint64_t e = DataEntry(b, l, 1);  // a compressed file
       const uint64_t offset = Le64(At(b, e + 8));
       const uint64_t stored = Le64(At(b, e)) & 0x00FFFFFFFFFFFFFFull;
       for (uint64_t i = stored / 3; i < stored / 3 + 16; ++i) b[offset + i] = static_cast<char>(~b[offset + i]);
     },
     "damaged"},
    {"metadata checksum", "none.wim",
     [](std::string& b, const WimLayout& l) { b[l.metadataOffset + l.metadataSize / 2] ^= 0x40; },
     "metadata does not match its SHA-1"},
    {"folder loop", "none.wim",
     [](std::string& b, const WimLayout& l) {
       const uint64_t root = Le32(At(b, l.metadataOffset)) + l.metadataOffset;  // after the security data
       const uint64_t rootList = Le64(At(b, ((root - l.metadataOffset + 7) & ~7ull) + l.metadataOffset + 16));
       StoreLe64(At(b, EntryNamed(b, l, "deep") + 16), rootList);
       RehashMetadata(b, l);
     },
     "the tree has a loop"},
    {"security count", "none.wim",
     [](std::string& b, const WimLayout& l) {
       StoreLe32(At(b, l.metadataOffset + 4), 0x10000000);
       RehashMetadata(b, l);
     },
     "do not fit the security data"},
    {"entry length", "none.wim",
     [](std::string& b, const WimLayout& l) {
       StoreLe64(At(b, EntryNamed(b, l, "readme.txt")), 0x100000000ull);
       RehashMetadata(b, l);
     },
     "an entry's length runs past the end"},
    {"name escapes the target", "none.wim",
     [](std::string& b, const WimLayout& l) {
       const uint64_t entry = EntryNamed(b, l, "readme.txt");
       const std::string evil = "..\\..\\evil";
       for (size_t i = 0; i < evil.size(); ++i) b[entry + 102 + 2 * i] = evil[i];
       RehashMetadata(b, l);
     },
     "could be written outside the target"},
    {"XML garbage", "none.wim",
     [](std::string& b, const WimLayout&) {
       const uint64_t xml = Le64(At(b, 80));
       for (uint64_t i = 2; i < 40; i += 2) b[xml + i] = '<';
     },
     "damaged XML data"},
    {"LZMS data damaged", "solid.esd",
     [](std::string& b, const WimLayout& l) {
       const uint64_t entry = SolidEntry(b, l);
       const uint64_t offset = Le64(At(b, entry + 8));
       const uint64_t stored = Le64(At(b, entry)) & 0x00FFFFFFFFFFFFFFull;
       for (uint64_t i = stored / 2; i < stored / 2 + 64; ++i) b[offset + i] = static_cast<char>(b[offset + i] * 7 + 1);
     },
     "damaged"},
    {"LZMS uncompressed size lies", "solid.esd",
     [](std::string& b, const WimLayout& l) {
       const uint64_t r = SolidResource(b, l);
       StoreLe64(At(b, r), Le32(At(b, r + 8)) + 1ull);  // one byte more than a whole chunk
     },
     "damaged resource at offset"},
    {"LZMS chunk of odd size", "solid.esd",
     [](std::string& b, const WimLayout& l) {
       // The stored size and the chunk's size both one byte smaller: the sizes add up, but no
       // LZMS chunk can have an odd size.
       const uint64_t entry = SolidEntry(b, l);
       StoreLe32(At(b, entry), Le32(At(b, entry)) - 1);
       const uint64_t r = Le64(At(b, entry + 8));
       StoreLe32(At(b, r + 16), Le32(At(b, r + 16)) - 1);
     },
     "damaged LZMS data: the chunk's size is not an even number"},
    {"truncated solid resource", "solid.esd",
     [](std::string& b, const WimLayout& l) {
       const uint64_t entry = SolidEntry(b, l);
       StoreLe32(At(b, entry), Le32(At(b, entry)) / 2);
     },
     "a chunk begins past the end of the resource"},
    {"solid chunk size", "solid.esd",
     [](std::string& b, const WimLayout& l) { StoreLe32(At(b, SolidResource(b, l) + 8), 3000); },
     "has a solid chunk size of 3000"},
    {"solid format unknown", "solid.esd",
     [](std::string& b, const WimLayout& l) { StoreLe32(At(b, SolidResource(b, l) + 12), 9); },
     "names an unknown compression format"},
    {"blob outside its solid resource", "solid.esd",
     [](std::string& b, const WimLayout& l) { StoreLe64(At(b, SolidBlobEntry(b, l) + 8), 0x40000000); },
     "places a blob outside its solid resource"},
    {"integrity table count", "check.wim",
     [](std::string& b, const WimLayout&) {
       const uint64_t t = IntegrityTable(b);
       StoreLe32(At(b, t + 4), Le32(At(b, t + 4)) + 1);
     },
     "damaged integrity table: its size does not match"},
    {"integrity chunk size zero", "check.wim",
     [](std::string& b, const WimLayout&) { StoreLe32(At(b, IntegrityTable(b) + 8), 0); },
     "damaged integrity table: its chunk size is zero"},
    {"integrity mismatch", "check.wim", FlipDataByte,
     "fails its integrity check: chunk 1 of 1"},
    {"split part loops back to part 1", "lzx.wim", MakeFirstOfTwo, "part 1 where part 2 was expected",
     [](std::string& b) { platform::StoreLe16(At(b, 42), 2); }},
    {"split part of another set", "lzx.wim", MakeFirstOfTwo, "this part belongs to another split set",
     [](std::string& b) {
       platform::StoreLe16(At(b, 40), 2);
       platform::StoreLe16(At(b, 42), 2);
       b[24] ^= 1;  // another identity
     }},
};

TEST(WimDamaged, EveryDamagedFileIsRefusedWithItsReasonAndNothingIsWritten) {
  platform::TempFolder temp = MakeTempFolder();
  int n = 0;
  size_t files = std::size(kDamageCases);
  for (const DamageCase& c : kDamageCases) {
    SCOPED_TRACE(c.what);
    auto original = platform::ReadFileBytes(FixturesDir() + "imaging" + platform::PathDelim() + c.fixture);
    ASSERT_TRUE(original);
    std::string bytes = *original;
    c.damage(bytes, LayoutOf(bytes));
    ASSERT_NE(bytes, *original);
    const std::string stem = temp / ("damaged" + std::to_string(++n));
    const std::string file = stem + (c.secondPart ? ".swm" : ".wim");
    WriteFileOrFail(file, bytes);
    if (c.secondPart) {
      std::string second = *original;
      c.secondPart(second);
      WriteFileOrFail(stem + "2.swm", second);
      ++files;
    }
    const std::string target = temp / ("out" + std::to_string(n));

    // As `velkaro wim extract --check` does: open, check the integrity table, extract.
    std::string failure;
    auto archive = imaging::WimArchive::Open(file);
    if (!archive) {
      failure = archive.error().text;
    } else if (Status checked = (*archive)->CheckIntegrity(nullptr); !checked) {
      failure = checked.error().text;
    } else {
      auto report = imaging::ExtractImage(**archive, 1, target, nullptr);
      failure = FailureText(report);
    }
    EXPECT_NE(failure.find(c.expected), std::string::npos) << "refusal: \"" << failure << "\"";
    EXPECT_FALSE(platform::PathExists(target));
  }
  // Only the damaged files are left: no staging folder survived a failed extraction.
  auto left = platform::ListDir(temp.path());
  ASSERT_TRUE(left);
  EXPECT_EQ(left->size(), files);
}

}  // namespace
}  // namespace vk::test
