/*
 * Converts between the 16-byte little-endian records of an MBR sector held in memory and MbrEntry
 * values. ReadEntries takes an entry's position from the LBA fields alone, while WriteEntries
 * derives both CHS addresses from them through PutChs. Reading and writing back therefore
 * recomputes the CHS bytes for the geometry passed in.
 */
#include "fs/udarea/MbrTable.h"

namespace vk::bootmedia::udarea {

namespace {

constexpr size_t kTable = 0x1BE;

uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// CHS address of an LBA; addresses past cylinder 1023 get the largest CHS value, which tells
// every BIOS to use the LBA fields instead.
void PutChs(uint8_t* p, uint32_t lba, const Geometry& g) {
  uint32_t c = lba / g.cylinderSectors();
  uint32_t h = (lba / g.sectorsPerTrack) % g.heads;
  uint32_t s = lba % g.sectorsPerTrack + 1;
  if (c > 1023) {
    c = 1023;
    h = g.heads - 1;
    s = g.sectorsPerTrack;
  }
  p[0] = uint8_t(h);
  // The sector number takes the low six bits and cylinder bits 8 and 9 the top two: cylinder 300
  // gives 0x40 here and 0x2C in the next byte.
  p[1] = uint8_t((s & 0x3F) | ((c >> 2) & 0xC0));
  p[2] = uint8_t(c);
}

}  // namespace

bool HasBootSignature(const MbrSector& mbr) { return mbr[510] == 0x55 && mbr[511] == 0xAA; }

std::array<MbrEntry, 4> ReadEntries(const MbrSector& mbr) {
  std::array<MbrEntry, 4> out{};
  for (size_t i = 0; i < 4; ++i) {
    const uint8_t* e = mbr.data() + kTable + 16 * i;
    out[i].active = e[0] == 0x80;
    out[i].type = e[4];
    out[i].start = Get32(e + 8);
    out[i].sectors = Get32(e + 12);
  }
  return out;
}

void WriteEntries(MbrSector& mbr, const std::array<MbrEntry, 4>& entries, const Geometry& g) {
  for (size_t i = 0; i < 4; ++i) {
    uint8_t* e = mbr.data() + kTable + 16 * i;
    const MbrEntry& m = entries[i];
    for (int k = 0; k < 16; ++k) e[k] = 0;
    // A type 0 entry stays sixteen zero bytes, even when its start or size is set.
    if (m.type == 0) continue;
    e[0] = m.active ? 0x80 : 0x00;
    PutChs(e + 1, m.start, g);
    e[4] = m.type;
    PutChs(e + 5, m.start + m.sectors - 1, g);
    Put32(e + 8, m.start);
    Put32(e + 12, m.sectors);
  }
  mbr[510] = 0x55;
  mbr[511] = 0xAA;
}

}  // namespace vk::bootmedia::udarea
