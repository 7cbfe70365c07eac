// The slot tables of LZMS: a match offset or length is sent as a slot (a Huffman symbol) and a
// number of extra bits added to the slot's base. The tables are computed once from how many
// consecutive slots read each number of extra bits; the first slot's base is 1.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vk::imaging {

inline constexpr unsigned kLzmsOffsetSlots = 799;
inline constexpr unsigned kLzmsLengthSlots = 54;

struct LzmsSlotTable {
  uint32_t base[kLzmsOffsetSlots + 1];  // base[slots] is one past the largest value
  uint8_t extraBits[kLzmsOffsetSlots];
  unsigned slots;
};

const LzmsSlotTable& LzmsOffsetTable();
const LzmsSlotTable& LzmsLengthTable();

// The number of offset slots a chunk of `outSize` bytes uses: enough for every offset below its
// size (0 for chunks of fewer than two bytes, which can hold no match).
unsigned LzmsOffsetSlotCount(size_t outSize);

}  // namespace vk::imaging
