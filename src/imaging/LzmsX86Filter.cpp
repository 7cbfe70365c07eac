#include "imaging/LzmsX86Filter.h"

#include <algorithm>

namespace vk::imaging {

namespace {

// How far past the last likely instruction addresses are still translated (calls need more
// evidence: half of it), and how close two uses of one target must be to count as machine code.
constexpr int32_t kMaxTranslationDistance = 1023;
constexpr int32_t kTargetWindow = 65535;

uint32_t Load32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void Store32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// The length of the opcode at `p` whose 32-bit address follows, or 0 when `p` starts no
// instruction the filter translates. `distance` receives how far translation reaches for it.
int32_t OpcodeLength(const uint8_t* p, int32_t& distance) {
  distance = kMaxTranslationDistance;
  switch (p[0]) {
    case 0xE8:  // call rel32
      distance = kMaxTranslationDistance / 2;
      return 1;
    case 0xFF:  // call [rip + rel32]
      return p[1] == 0x15 ? 2 : 0;
    case 0xF0:  // lock add [rip + rel32], imm8
      return (p[1] == 0x83 && p[2] == 0x05) ? 3 : 0;
    case 0x48:
    case 0x4C:
      // A REX.W prefix, then lea or mov with a ModR/M byte whose r/m field is 101 (the format
      // tests only those three bits), then the 32-bit displacement.
      if ((p[2] & 0x07) != 0x05) return 0;
      if (p[1] == 0x8D) return 3;
      if (p[1] == 0x8B && !(p[0] & 0x04) && !(p[2] & 0xF0)) return 3;
      return 0;
    default:
      return 0;
  }
}

}  // namespace

void LzmsX86Filter::Undo(uint8_t* data, size_t size) {
  if (size <= 17) return;
  std::fill(lastUse_.begin(), lastUse_.end(), -kTargetWindow - 1);
  int32_t lastInstruction = -kMaxTranslationDistance - 1;
  // No instruction is looked for in the first byte nor in the last 16, so every read below stays
  // at least 9 bytes before the end.
  const auto end = static_cast<int32_t>(size - 16);
  for (int32_t i = 1; i < end;) {
    const uint8_t op = data[i];
    if (op == 0xE9) {
      // A relative jump is deliberately left alone; its address is skipped.
      i += 5;
      continue;
    }
    int32_t distance = 0;
    const int32_t length = (op == 0xE8 || op == 0xFF || op == 0xF0 || op == 0x48 || op == 0x4C)
                               ? OpcodeLength(data + i, distance)
                               : 0;
    if (length == 0) {
      ++i;
      continue;
    }
    uint8_t* address = data + i + length;
    if (i - lastInstruction <= distance) Store32(address, Load32(address) - static_cast<uint32_t>(i));
    // The target's low 16 bits, from the relative address as it was before compression.
    const uint16_t target = static_cast<uint16_t>(i + (address[0] | address[1] << 8));
    const int32_t instructionEnd = i + length + 3;
    if (instructionEnd - lastUse_[target] <= kTargetWindow) lastInstruction = instructionEnd;
    lastUse_[target] = instructionEnd;
    i += length + 4;
  }
}

}  // namespace vk::imaging
