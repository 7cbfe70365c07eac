#include "imaging/LzmsTables.h"

#include <utility>

namespace vk::imaging {

namespace {

// (extra bits, number of consecutive slots that read them), in slot order.
constexpr std::pair<uint8_t, uint16_t> kOffsetRuns[] = {
    {0, 8},   {2, 9},   {3, 7},   {4, 10},  {5, 15},  {6, 15},  {7, 20},
    {8, 20},  {9, 30},  {10, 33}, {11, 40}, {12, 42}, {13, 45}, {14, 60},
    {15, 73}, {16, 80}, {17, 85}, {18, 95}, {19, 105}, {20, 6}, {30, 1}};
constexpr std::pair<uint8_t, uint16_t> kLengthRuns[] = {
    {0, 26}, {1, 4}, {2, 6}, {3, 4}, {4, 5}, {5, 2}, {6, 1},
    {7, 1},  {8, 1}, {9, 1}, {10, 1}, {16, 1}, {30, 1}};

template <size_t N>
LzmsSlotTable MakeTable(const std::pair<uint8_t, uint16_t> (&runs)[N]) {
  LzmsSlotTable table{};
  unsigned slot = 0;
  uint32_t base = 1;
  for (const auto& [bits, count] : runs) {
    for (unsigned i = 0; i < count; ++i, ++slot) {
      table.base[slot] = base;
      table.extraBits[slot] = bits;
      base += uint32_t{1} << bits;
    }
  }
  table.base[slot] = base;
  table.slots = slot;
  return table;
}

}  // namespace

const LzmsSlotTable& LzmsOffsetTable() {
  static const LzmsSlotTable table = MakeTable(kOffsetRuns);
  return table;
}

const LzmsSlotTable& LzmsLengthTable() {
  static const LzmsSlotTable table = MakeTable(kLengthRuns);
  return table;
}

unsigned LzmsOffsetSlotCount(size_t outSize) {
  if (outSize < 2) return 0;
  // The slot of the largest possible offset, outSize - 1, and every slot below it.
  const LzmsSlotTable& t = LzmsOffsetTable();
  const uint64_t largest = outSize - 1;
  unsigned lo = 0;
  unsigned hi = t.slots;  // the answer's slot lies in [lo, hi)
  while (hi - lo > 1) {
    const unsigned mid = (lo + hi) / 2;
    if (t.base[mid] <= largest) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return lo + 1;
}

}  // namespace vk::imaging
