// The on-disk form of FAT folder entries that both the FAT writer and the read-only check read:
// the attribute bits, the largest folder readers accept, and little-endian fields (a value wider
// than its field is cut to the field, as the entry and boot-sector writers expect).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vk::bootmedia::fat {

inline constexpr uint8_t kAttrVolume = 0x08;
inline constexpr uint8_t kAttrDir = 0x10;
inline constexpr uint8_t kAttrArchive = 0x20;
// Long-name entries carry read-only, hidden, system and volume together.
inline constexpr uint8_t kAttrLong = 0x0F;
// The largest folder the FAT readers accept, in 32-byte entries.
inline constexpr size_t kMaxFolderEntries = 65536;

inline uint32_t Get16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t Get32(const uint8_t* p) { return Get16(p) | Get16(p + 2) << 16; }
inline void Put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

}  // namespace vk::bootmedia::fat
