// Byte fields of the image's structures. ISO 9660 stores many numbers twice, little-endian
// followed by big-endian ("both-byte order"); UDF uses little-endian only. The writers work on a
// sector buffer held in a std::string and never look at the host's byte order.
#pragma once

#include <cstdint>
#include <string>

namespace vk::iso {

inline void Put8(std::string& b, size_t at, uint8_t v) { b[at] = static_cast<char>(v); }
inline void PutLe16(std::string& b, size_t at, uint16_t v) {
  Put8(b, at, static_cast<uint8_t>(v));
  Put8(b, at + 1, static_cast<uint8_t>(v >> 8));
}
inline void PutBe16(std::string& b, size_t at, uint16_t v) {
  Put8(b, at, static_cast<uint8_t>(v >> 8));
  Put8(b, at + 1, static_cast<uint8_t>(v));
}
inline void PutLe32(std::string& b, size_t at, uint32_t v) {
  PutLe16(b, at, static_cast<uint16_t>(v));
  PutLe16(b, at + 2, static_cast<uint16_t>(v >> 16));
}
inline void PutBe32(std::string& b, size_t at, uint32_t v) {
  PutBe16(b, at, static_cast<uint16_t>(v >> 16));
  PutBe16(b, at + 2, static_cast<uint16_t>(v));
}
inline void PutLe64(std::string& b, size_t at, uint64_t v) {
  PutLe32(b, at, static_cast<uint32_t>(v));
  PutLe32(b, at + 4, static_cast<uint32_t>(v >> 32));
}
inline void PutBoth16(std::string& b, size_t at, uint16_t v) {
  PutLe16(b, at, v);
  PutBe16(b, at + 2, v);
}
inline void PutBoth32(std::string& b, size_t at, uint32_t v) {
  PutLe32(b, at, v);
  PutBe32(b, at + 4, v);
}
// Copies `text` into the field at `at`, cut at `width`, the rest of the field filled with `fill`.
inline void PutText(std::string& b, size_t at, size_t width, const std::string& text, char fill) {
  for (size_t i = 0; i < width; ++i) b[at + i] = i < text.size() ? text[i] : fill;
}

constexpr uint32_t kSectorSize = 2048;

inline uint64_t SectorsFor(uint64_t bytes) { return (bytes + kSectorSize - 1) / kSectorSize; }

}  // namespace vk::iso
