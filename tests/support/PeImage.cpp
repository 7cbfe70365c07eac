#include "support/PeImage.h"

#include <cstring>

namespace vk::test {

// A minimal 32-bit PE image with one section holding a version resource, laid out by hand.
std::string PeImageWithVersion(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
  std::string img(0x600, '\0');
  auto put16 = [&](size_t o, uint32_t v) { img[o] = char(v); img[o + 1] = char(v >> 8); };
  auto put32 = [&](size_t o, uint32_t v) { put16(o, v & 0xFFFF); put16(o + 2, v >> 16); };
  img[0] = 'M';
  img[1] = 'Z';
  put32(0x3C, 0x80);
  std::memcpy(&img[0x80], "PE\0\0", 4);
  put16(0x84, 0x14c);  // i386
  put16(0x86, 1);      // one section
  put16(0x94, 224);    // optional header size
  const size_t opt = 0x98;
  put16(opt, 0x10b);
  put32(opt + 92, 16);                 // data directories
  put32(opt + 96 + 16, 0x1000);        // resource directory RVA
  put32(opt + 96 + 20, 0x200);
  const size_t sec = opt + 224;
  std::memcpy(&img[sec], ".rsrc\0\0\0", 8);
  put32(sec + 8, 0x200);   // virtual size
  put32(sec + 12, 0x1000); // virtual address
  put32(sec + 16, 0x200);  // raw size
  put32(sec + 20, 0x400);  // raw pointer
  const size_t rs = 0x400;  // resource tree: type 16 -> name 1 -> language 0x804 -> data
  put16(rs + 14, 1);
  put32(rs + 16, 16);
  put32(rs + 20, 0x80000000u | 0x18);
  put16(rs + 0x18 + 14, 1);
  put32(rs + 0x18 + 16, 1);
  put32(rs + 0x18 + 20, 0x80000000u | 0x30);
  put16(rs + 0x30 + 14, 1);
  put32(rs + 0x30 + 16, 0x804);
  put32(rs + 0x30 + 20, 0x48);
  put32(rs + 0x48, 0x1000 + 0x60);  // data RVA
  put32(rs + 0x48 + 4, 0x5C + 4);
  const size_t vi = rs + 0x60;  // VS_VERSIONINFO with its key, then VS_FIXEDFILEINFO at +40
  put16(vi, 0x5C);
  put16(vi + 2, 52);
  const char* key = "VS_VERSION_INFO";
  for (size_t i = 0; key[i]; ++i) put16(vi + 6 + 2 * i, uint8_t(key[i]));
  put32(vi + 40, 0xFEEF04BD);
  put32(vi + 48, (uint32_t(a) << 16) | b);
  put32(vi + 52, (uint32_t(c) << 16) | d);
  return img;
}

}  // namespace vk::test
