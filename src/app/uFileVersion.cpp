// Reading the version resource follows the PE layout: the DOS header points to the PE header, the
// optional header's third data directory holds the resource tree, whose RT_VERSION branch leads
// (name, then language) to the VS_VERSIONINFO block that contains VS_FIXEDFILEINFO. Every offset
// comes from the file and is checked before use.
#include "uFileVersion.h"

#include <cstdint>
#include <cstring>

namespace vk {

namespace {

class Reader {
 public:
  explicit Reader(std::string_view data) : d_(data) {}
  bool Has(uint64_t offset, uint64_t length) const {
    return offset <= d_.size() && length <= d_.size() - offset;
  }
  uint16_t U16(uint64_t o) const {
    return static_cast<uint16_t>(Byte(o) | (Byte(o + 1) << 8));
  }
  uint32_t U32(uint64_t o) const {
    return uint32_t(Byte(o)) | (uint32_t(Byte(o + 1)) << 8) | (uint32_t(Byte(o + 2)) << 16) |
           (uint32_t(Byte(o + 3)) << 24);
  }

 private:
  uint32_t Byte(uint64_t o) const { return static_cast<unsigned char>(d_[o]); }
  std::string_view d_;
};

struct Section {
  uint32_t va, vsize, rawSize, rawPtr;
};

constexpr uint32_t kRtVersion = 16;
constexpr uint32_t kFixedInfoSignature = 0xFEEF04BD;

}  // namespace

std::string FileVersionNumbers::Text() const {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(release) +
         "." + std::to_string(build);
}

std::optional<FileVersionNumbers> ReadFileVersion(std::string_view image) {
  Reader r(image);
  if (!r.Has(0, 64) || r.U16(0) != 0x5A4D) return std::nullopt;  // "MZ"
  const uint64_t pe = r.U32(0x3C);
  if (!r.Has(pe, 24) || r.U32(pe) != 0x00004550) return std::nullopt;  // "PE\0\0"
  const uint16_t sectionCount = r.U16(pe + 6);
  const uint16_t optSize = r.U16(pe + 20);
  const uint64_t opt = pe + 24;
  if (!r.Has(opt, optSize) || optSize < 2) return std::nullopt;
  const uint16_t magic = r.U16(opt);
  uint64_t dirCountAt, dirsAt;
  if (magic == 0x10b) {
    dirCountAt = opt + 92;
    dirsAt = opt + 96;
  } else if (magic == 0x20b) {
    dirCountAt = opt + 108;
    dirsAt = opt + 112;
  } else {
    return std::nullopt;
  }
  if (dirsAt + 24 > opt + optSize || r.U32(dirCountAt) < 3) return std::nullopt;
  const uint32_t resourceRva = r.U32(dirsAt + 16);
  if (resourceRva == 0) return std::nullopt;

  const uint64_t sectionsAt = opt + optSize;
  if (!r.Has(sectionsAt, uint64_t(sectionCount) * 40)) return std::nullopt;
  auto toOffset = [&](uint32_t rva) -> std::optional<uint64_t> {
    for (uint16_t i = 0; i < sectionCount; ++i) {
      uint64_t s = sectionsAt + uint64_t(i) * 40;
      Section sec{r.U32(s + 12), r.U32(s + 8), r.U32(s + 16), r.U32(s + 20)};
      uint32_t span = sec.vsize > sec.rawSize ? sec.vsize : sec.rawSize;
      if (rva >= sec.va && rva - sec.va < span) {
        uint64_t off = uint64_t(sec.rawPtr) + (rva - sec.va);
        if (rva - sec.va >= sec.rawSize) return std::nullopt;  // not backed by the file
        return off;
      }
    }
    return std::nullopt;
  };
  auto root = toOffset(resourceRva);
  if (!root) return std::nullopt;

  // Picks the entry with the given id (or the first entry when id is 0) of a resource directory;
  // the result is the raw OffsetToData field.
  auto pick = [&](uint64_t dir, uint32_t id) -> std::optional<uint32_t> {
    if (!r.Has(dir, 16)) return std::nullopt;
    uint32_t count = uint32_t(r.U16(dir + 12)) + r.U16(dir + 14);
    if (!r.Has(dir + 16, uint64_t(count) * 8)) return std::nullopt;
    for (uint32_t i = 0; i < count; ++i) {
      uint64_t e = dir + 16 + uint64_t(i) * 8;
      uint32_t name = r.U32(e);
      if (id == 0 || (!(name & 0x80000000u) && name == id)) return r.U32(e + 4);
    }
    return std::nullopt;
  };
  uint64_t dir = *root;
  const uint32_t wanted[3] = {kRtVersion, 0, 0};
  uint32_t leaf = 0;
  for (int level = 0; level < 3; ++level) {
    auto entry = pick(dir, wanted[level]);
    if (!entry) return std::nullopt;
    bool isDir = (*entry & 0x80000000u) != 0;
    if (level < 2) {
      if (!isDir) return std::nullopt;
      dir = *root + (*entry & 0x7FFFFFFFu);
    } else {
      if (isDir) return std::nullopt;
      leaf = *entry;
    }
  }
  const uint64_t dataEntry = *root + leaf;
  if (!r.Has(dataEntry, 16)) return std::nullopt;
  auto data = toOffset(r.U32(dataEntry));
  const uint32_t size = r.U32(dataEntry + 4);
  if (!data || !r.Has(*data, size)) return std::nullopt;

  // VS_FIXEDFILEINFO follows the block's key at a 32-bit boundary; find its signature there.
  for (uint64_t o = 0; o + 52 <= size; o += 4) {
    if (r.U32(*data + o) != kFixedInfoSignature) continue;
    uint32_t ms = r.U32(*data + o + 8), ls = r.U32(*data + o + 12);
    return FileVersionNumbers{ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF};
  }
  return std::nullopt;
}

}  // namespace vk
