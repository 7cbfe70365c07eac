// ECMA-119 (ISO 9660) and ECMA-167/UDF 1.02 as far as a read of one file needs them: the UDF path
// goes anchor → volume descriptors (partition start, file set location) → file set descriptor →
// the root's file entry → directory identifiers, down to the file's entry and its extents.
#include "support/media/CdImageReader.h"

#include <cctype>
#include <cstdint>
#include <vector>

namespace vk::test {

namespace {

// Serves as the sector size of both file systems; UdfReader::Open refuses a volume whose logical
// blocks have another size.
constexpr uint64_t kSector = 2048;

// The added "/" flushes the last part, and empty parts are dropped, so "/a//b\c" gives a, b, c. A
// path of separators alone gives an empty list.
std::vector<std::string> PathParts(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path + "/") {
    if (c == '/' || c == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  return parts;
}

// Compares byte by byte, so only single-byte letters are folded. The casts matter because
// std::tolower is undefined for negative char values.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Little-endian reads with a bounds check. A number outside the image reads as 0, so a truncated
// image ends in a tag that does not match instead of an access past the end. The image is held by
// reference and must outlive the object.
class Bytes {
 public:
  explicit Bytes(const std::string& image) : image_(image) {}
  bool Has(uint64_t offset, uint64_t length) const {
    // Subtracting after the first test avoids the sum offset + length, which could wrap around for
    // values taken from a damaged image.
    return offset <= image_.size() && length <= image_.size() - offset;
  }
  uint32_t U8(uint64_t at) const { return Has(at, 1) ? uint8_t(image_[at]) : 0; }
  uint32_t U16(uint64_t at) const { return U8(at) | U8(at + 1) << 8; }
  uint32_t U32(uint64_t at) const { return U16(at) | U16(at + 2) << 16; }
  uint64_t U64(uint64_t at) const { return U32(at) | uint64_t(U32(at + 4)) << 32; }
  std::optional<std::string> Slice(uint64_t offset, uint64_t length) const {
    if (!Has(offset, length)) return std::nullopt;
    return image_.substr(offset, length);
  }

 private:
  const std::string& image_;
};

// ---- UDF -------------------------------------------------------------------------------------

enum : uint32_t {
  kTagAnchor = 2,
  kTagPartition = 5,
  kTagLogicalVolume = 6,
  kTagTerminator = 8,
  kTagFileSet = 256,
  kTagFileId = 257,
  kTagFileEntry = 261,
  kTagExtendedFileEntry = 266,
};

class UdfReader {
 public:
  explicit UdfReader(const std::string& image) : b_(image) {}

  // Finds the partition start and the root's file entry, which Read needs. False means that the
  // image is not a UDF volume this reader can follow, and the caller then tries ISO 9660.
  bool Open() {
    const uint64_t anchor = 256 * kSector;
    if (b_.U16(anchor) != kTagAnchor) return false;
    const uint64_t vdsLength = b_.U32(anchor + 16);
    const uint64_t vdsStart = b_.U32(anchor + 20);
    uint64_t fileSetBlock = 0;
    bool havePartition = false, haveVolume = false;
    // The length is in bytes: 32768 covers 16 sectors. A sequence that claims to run past the
    // image stops at the first sector outside it, since its tag reads as 0.
    for (uint64_t s = 0; s * kSector < vdsLength; ++s) {
      const uint64_t at = (vdsStart + s) * kSector;
      const uint32_t tag = b_.U16(at);
      if (tag == kTagPartition) {
        partitionStart_ = b_.U32(at + 188);
        havePartition = true;
      } else if (tag == kTagLogicalVolume) {
        if (b_.U32(at + 212) != kSector) return false;
        // The field at 248 is a long allocation descriptor: four bytes of length, then the block
        // number. The root's descriptor at 400 in the file set is read the same way.
        fileSetBlock = b_.U32(at + 252);
        haveVolume = true;
      } else if (tag == kTagTerminator || tag == 0) {
        break;
      }
    }
    if (!havePartition || !haveVolume) return false;
    const uint64_t fileSet = Block(fileSetBlock);
    if (b_.U16(fileSet) != kTagFileSet) return false;
    root_ = b_.U32(fileSet + 400 + 4);
    return true;
  }

  std::optional<std::string> Read(const std::vector<std::string>& parts) {
    uint32_t entry = root_;
    for (size_t i = 0; i < parts.size(); ++i) {
      auto data = EntryData(entry);
      if (!data) return std::nullopt;
      // Every part but the last must be a folder and the last must be a file, so a path that names
      // a folder finds nothing.
      auto found = Find(*data, parts[i], i + 1 < parts.size());
      if (!found) return std::nullopt;
      entry = *found;
    }
    return EntryData(entry);
  }

 private:
  // Block numbers in the file structures count from the start of the partition, not of the image.
  uint64_t Block(uint64_t block) const { return (partitionStart_ + block) * kSector; }

  // The contents of a file entry: the data embedded in it, or its extents joined.
  std::optional<std::string> EntryData(uint32_t block) const {
    const uint64_t at = Block(block);
    const uint32_t tag = b_.U16(at);
    uint64_t eaLength, adLength, ads;
    // The two kinds of entry share the fields in front, such as the length at 56, but the extended
    // one has a longer header, so its attributes and allocation descriptors start later.
    if (tag == kTagFileEntry) {
      eaLength = b_.U32(at + 168);
      adLength = b_.U32(at + 172);
      ads = at + 176 + eaLength;
    } else if (tag == kTagExtendedFileEntry) {
      eaLength = b_.U32(at + 208);
      adLength = b_.U32(at + 212);
      ads = at + 216 + eaLength;
    } else {
      return std::nullopt;
    }
    const uint64_t length = b_.U64(at + 56);
    // The low three bits of the ICB flags tell how the contents are stored: 3 is data inside the
    // entry itself, 0 is short descriptors of 8 bytes, 1 is long ones of 16. Both kinds of
    // descriptor start with the length and the block number, so one loop reads them.
    const uint32_t adType = b_.U16(at + 16 + 18) & 7;
    if (adType == 3) return b_.Slice(ads, std::min(length, adLength));
    const uint64_t adSize = adType == 0 ? 8 : adType == 1 ? 16 : 0;
    if (adSize == 0) return std::nullopt;
    std::string out;
    for (uint64_t p = ads; p + adSize <= ads + adLength && out.size() < length; p += adSize) {
      // The top two bits of the length field are the extent's type and must be masked off.
      const uint64_t extent = b_.U32(p) & 0x3FFFFFFF;
      if (extent == 0) break;
      // The last extent is cut to what is left of the file: with a length of 5000 and extents of
      // 4096 and 2048 bytes, the second gives 904.
      auto piece = b_.Slice(Block(b_.U32(p + 4)), std::min(extent, length - out.size()));
      if (!piece) return std::nullopt;
      out += *piece;
    }
    // Extents that do not add up to the recorded length give nothing rather than a shortened file.
    if (out.size() != length) return std::nullopt;
    return out;
  }

  // The file entry block of `name` in a directory's contents.
  std::optional<uint32_t> Find(const std::string& dir, const std::string& name,
                               bool wantFolder) const {
    Bytes d(dir);
    for (uint64_t p = 0; p + 38 <= dir.size();) {
      if (d.U16(p) != kTagFileId) return std::nullopt;
      const uint32_t traits = d.U8(p + 18);
      const uint32_t nameLength = d.U8(p + 19);
      const uint32_t useLength = d.U16(p + 36);
      const uint64_t nameAt = p + 38 + useLength;
      const bool folder = traits & 2, parent = traits & 8, deleted = traits & 4;
      // The first byte of a name is its encoding (8 or 16 bits a character), so a length of 1
      // holds no text.
      if (!parent && !deleted && nameLength > 1 && folder == wantFolder) {
        std::string text;
        const uint32_t form = d.U8(nameAt);
        for (uint64_t i = 1; i < nameLength;) {
          uint32_t code = form == 16 ? (d.U8(nameAt + i) << 8 | d.U8(nameAt + i + 1)) : d.U8(nameAt + i);
          i += form == 16 ? 2 : 1;
          // Only the names the tests look for matter; they are plain ASCII.
          text += code < 0x80 ? char(code) : '?';
        }
        if (SameName(text, name)) return d.U32(p + 20 + 4);
      }
      // Records are padded to a multiple of four: 38 + 0 + 11 = 49 bytes take up 52.
      p += (38 + useLength + nameLength + 3) / 4 * 4;
    }
    return std::nullopt;
  }

  Bytes b_;
  uint64_t partitionStart_ = 0;
  uint32_t root_ = 0;
};

// ---- ISO 9660 --------------------------------------------------------------------------------

std::optional<std::string> ReadIso9660(const std::string& image,
                                       const std::vector<std::string>& parts) {
  Bytes b(image);
  const uint64_t primary = 16 * kSector;
  // A type byte outside the image reads as 0, so compare is not reached with a start position past
  // the end, which would throw.
  if (b.U8(primary) != 1 || image.compare(primary + 1, 5, "CD001") != 0) return std::nullopt;
  // The root's directory record lies at 156. Numbers are stored in both byte orders, the
  // little-endian half first.
  uint64_t extent = b.U32(primary + 156 + 2), size = b.U32(primary + 156 + 10);
  for (size_t i = 0; i < parts.size(); ++i) {
    bool found = false;
    const uint64_t start = extent * kSector;
    for (uint64_t p = start; p < start + size;) {
      const uint32_t length = b.U8(p);
      if (length == 0) {  // records do not cross sectors: go on at the next one
        p = (p / kSector + 1) * kSector;
        continue;
      }
      const uint32_t nameLength = b.U8(p + 32);
      std::string name = b.Slice(p + 33, nameLength).value_or("");
      // Drops the version and then the dot of a name without an extension: "README.TXT;1" becomes
      // "README.TXT" and "FILE.;1" becomes "FILE".
      if (auto semicolon = name.find(';'); semicolon != std::string::npos) name.resize(semicolon);
      if (!name.empty() && name.back() == '.') name.pop_back();
      const bool folder = b.U8(p + 25) & 2;
      if (folder == (i + 1 < parts.size()) && SameName(name, parts[i])) {
        extent = b.U32(p + 2);
        size = b.U32(p + 10);
        found = true;
        break;
      }
      p += length;
    }
    if (!found) return std::nullopt;
  }
  return b.Slice(extent * kSector, size);
}

}  // namespace

std::optional<std::string> ReadCdImageFile(const std::string& image, const std::string& path) {
  const std::vector<std::string> parts = PathParts(path);
  if (parts.empty()) return std::nullopt;
  UdfReader udf(image);
  // Once the UDF volume opens, its answer is final; a file missing there is not looked for in the
  // ISO 9660 tree.
  if (udf.Open()) return udf.Read(parts);
  return ReadIso9660(image, parts);
}

}  // namespace vk::test
