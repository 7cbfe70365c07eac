/*
 * Converts the UD header between its struct and its 512-byte sector. Both directions use the same
 * fixed byte offsets and little-endian numbers, so a change to one must be mirrored in the other.
 * The checksum covers the whole sector, unused bytes included, with its own field taken as zero.
 * Decoding checks magic, checksum, version and fixed values before it looks at the layout.
 */
#include "fs/udarea/UdHeader.h"


#include <cstring>

namespace vk::bootmedia::udarea {

namespace {

constexpr char kMagic[8] = {'V', 'K', 'U', 'D', 'A', 'R', 'E', 'A'};

// Stores the lowest byte first whatever the host's byte order: 0x11223344 becomes 44 33 22 11.
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void Put64(uint8_t* p, uint64_t v) {
  Put32(p, uint32_t(v));
  Put32(p + 4, uint32_t(v >> 32));
}
uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// The upper half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
uint64_t Get64(const uint8_t* p) { return Get32(p) | uint64_t(Get32(p + 4)) << 32; }

}  // namespace

std::array<uint8_t, kSector> EncodeHeader(const UdHeader& h) {
  std::array<uint8_t, kSector> s{};
  uint8_t* b = s.data();
  std::memcpy(b, kMagic, 8);
  Put32(b + 8, h.version);
  Put32(b + 16, h.flags);
  Put32(b + 20, kSector);
  Put64(b + 24, h.coreLba);
  Put32(b + 32, h.coreSectors);
  Put32(b + 36, uint32_t(kConfigLba));
  Put64(b + 40, h.primaryLba);
  Put64(b + 48, h.primarySectors);
  Put64(b + 56, h.extendedLba);
  Put64(b + 64, h.extendedSectors);
  Put64(b + 72, h.areaEnd);
  Put32(b + 80, h.bootCodeCrc);
  Put32(b + 84, h.configCrc);
  Put32(b + 88, h.coreCrc);
  // This must stay the last write to the sector, or the checksum would miss later fields.
  Put32(b + 12, Crc32(b, kSector));  // computed with its own field still zero
  return s;
}

bool HasHeaderMagic(const uint8_t* sector) { return std::memcmp(sector, kMagic, 8) == 0; }

std::optional<UdHeader> DecodeHeader(const uint8_t* sector) {
  if (!HasHeaderMagic(sector)) return std::nullopt;
  std::array<uint8_t, kSector> copy;
  std::memcpy(copy.data(), sector, kSector);
  uint32_t stored = Get32(copy.data() + 12);
  // Zeroing the field in a copy recreates the state EncodeHeader summed and leaves the caller's
  // buffer unchanged.
  Put32(copy.data() + 12, 0);
  if (Crc32(copy.data(), kSector) != stored) return std::nullopt;
  const uint8_t* b = copy.data();
  UdHeader h;
  h.version = Get32(b + 8);
  // These values are constants of the format, so a different one means a layout this code can't
  // interpret.
  if (h.version != kFormatVersion || Get32(b + 20) != kSector || Get32(b + 36) != kConfigLba)
    return std::nullopt;
  h.flags = Get32(b + 16);
  h.coreLba = Get64(b + 24);
  h.coreSectors = Get32(b + 32);
  h.primaryLba = Get64(b + 40);
  h.primarySectors = Get64(b + 48);
  h.extendedLba = Get64(b + 56);
  h.extendedSectors = Get64(b + 64);
  h.areaEnd = Get64(b + 72);
  h.bootCodeCrc = Get32(b + 80);
  h.configCrc = Get32(b + 84);
  h.coreCrc = Get32(b + 88);
  // A header whose regions overlap or run backwards describes no area this tool made.
  bool sane = h.coreLba > kBackupBootCodeLba && h.coreSectors > 0 &&
              h.primaryLba >= h.coreLba + h.coreSectors && h.primarySectors > 0 &&
              h.areaEnd >= h.primaryLba + h.primarySectors &&
              (h.extendedSectors == 0 || (h.extendedLba >= h.primaryLba + h.primarySectors &&
                                          h.areaEnd == h.extendedLba + h.extendedSectors));
  if (!sane) return std::nullopt;
  return h;
}

}  // namespace vk::bootmedia::udarea
