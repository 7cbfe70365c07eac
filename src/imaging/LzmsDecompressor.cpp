#include "imaging/LzmsDecompressor.h"

#include <string>

#include "imaging/BackwardBitReader.h"
#include "imaging/LzmsTables.h"

namespace vk::imaging {

namespace {

Error LzmsDamaged(const char* what) { return MakeError(std::string("damaged LZMS data: ") + what); }

// The number of probabilities (and so the bits of state) of each decision.
constexpr uint32_t kMainStates = 16;       // literal or match
constexpr uint32_t kMatchStates = 32;      // LZ or delta match
constexpr uint32_t kOtherStates = 64;      // explicit or repeated offset, which repeat

// The recently used offsets of one match kind. A new offset enters the front only after the
// next item, so a fourth entry holds what the delay pushed out; the decoder instead reads one
// slot further when the item before was a match of the same kind, which comes to the same.
template <typename T>
struct RecentQueue {
  T slots[4];

  // Takes entry `k` to the front, the entries before it moving back by one.
  T Take(unsigned k) {
    const T value = slots[k];
    for (unsigned i = k; i > 0; --i) slots[i] = slots[i - 1];
    slots[0] = value;
    return value;
  }
  void Push(T value) {
    slots[3] = slots[2];
    slots[2] = slots[1];
    slots[1] = slots[0];
    slots[0] = value;
  }
};

struct Probabilities {
  LzmsProbability main[kMainStates];
  LzmsProbability match[kMatchStates];
  LzmsProbability lz[kOtherStates];
  LzmsProbability delta[kOtherStates];
  LzmsProbability lzRepeat[2][kOtherStates];
  LzmsProbability deltaRepeat[2][kOtherStates];
};

enum class Item { Literal, Lz, Delta };

}  // namespace

Status LzmsDecompressor::Decompress(const uint8_t* in, size_t inSize, uint8_t* out,
                                    size_t outSize) {
  // The streams are made of 16-bit words, and the range decoder starts with two of them.
  if (inSize < 4 || (inSize & 1)) return LzmsDamaged("the chunk's size is not an even number of at least 4 bytes");
  if (outSize > (size_t{1} << 30)) return LzmsDamaged("the chunk is larger than 1 GiB");

  LzmsRangeDecoder range(in, inSize);
  BackwardBitReader bits(in, inSize);
  Probabilities p;
  uint32_t mainState = 0;
  uint32_t matchState = 0;
  uint32_t lzState = 0;
  uint32_t deltaState = 0;
  uint32_t lzRepeatState[2] = {0, 0};
  uint32_t deltaRepeatState[2] = {0, 0};

  const unsigned offsetSlots = LzmsOffsetSlotCount(outSize);
  literals_.Reset(256, 1024);
  lzOffsets_.Reset(offsetSlots, 1024);
  lengths_.Reset(kLzmsLengthSlots, 512);
  deltaOffsets_.Reset(offsetSlots, 1024);
  deltaPowers_.Reset(8, 512);
  const LzmsSlotTable& offsetTable = LzmsOffsetTable();
  const LzmsSlotTable& lengthTable = LzmsLengthTable();

  RecentQueue<uint32_t> lzRecent{{1, 2, 3, 4}};
  RecentQueue<uint64_t> deltaRecent{{1, 2, 3, 4}};  // (power << 32) | raw offset
  Item previous = Item::Literal;

  auto readLength = [&]() -> uint32_t {
    const unsigned slot = lengths_.Decode(bits);
    if (slot == LzmsHuffmanCode::kInvalidSymbol) return 0;
    return lengthTable.base[slot] + bits.Read(lengthTable.extraBits[slot]);
  };
  auto readOffset = [&](LzmsHuffmanCode& code) -> uint32_t {
    const unsigned slot = code.Decode(bits);
    if (slot == LzmsHuffmanCode::kInvalidSymbol) return 0;
    return offsetTable.base[slot] + bits.Read(offsetTable.extraBits[slot]);
  };

  size_t pos = 0;
  while (pos < outSize) {
    if (!range.Decode<kMainStates>(p.main, mainState)) {
      const unsigned literal = literals_.Decode(bits);
      if (literal == LzmsHuffmanCode::kInvalidSymbol) return LzmsDamaged("a literal code cannot be built");
      out[pos++] = static_cast<uint8_t>(literal);
      previous = Item::Literal;
      continue;
    }
    if (!range.Decode<kMatchStates>(p.match, matchState)) {
      uint32_t offset = 0;
      if (!range.Decode<kOtherStates>(p.lz, lzState)) {
        offset = readOffset(lzOffsets_);
        if (offset == 0) return LzmsDamaged("an offset code is invalid");
        lzRecent.Push(offset);
      } else {
        unsigned index = 0;
        if (range.Decode<kOtherStates>(p.lzRepeat[0], lzRepeatState[0])) {
          index = 1 + range.Decode<kOtherStates>(p.lzRepeat[1], lzRepeatState[1]);
        }
        offset = lzRecent.Take(index + (previous == Item::Lz ? 1 : 0));
      }
      previous = Item::Lz;
      const uint32_t length = readLength();
      if (length == 0) return LzmsDamaged("a length code is invalid");
      if (offset > pos) return LzmsDamaged("a match reaches before the start of the chunk");
      if (length > outSize - pos) return LzmsDamaged("a match reaches past the end of the chunk");
      const uint8_t* from = out + pos - offset;
      for (uint32_t i = 0; i < length; ++i) out[pos + i] = from[i];
      pos += length;
      continue;
    }
    uint64_t pair = 0;
    if (!range.Decode<kOtherStates>(p.delta, deltaState)) {
      const unsigned power = deltaPowers_.Decode(bits);
      const uint32_t raw = readOffset(deltaOffsets_);
      if (power == LzmsHuffmanCode::kInvalidSymbol || raw == 0) return LzmsDamaged("a delta match's code is invalid");
      pair = uint64_t{power} << 32 | raw;
      deltaRecent.Push(pair);
    } else {
      unsigned index = 0;
      if (range.Decode<kOtherStates>(p.deltaRepeat[0], deltaRepeatState[0])) {
        index = 1 + range.Decode<kOtherStates>(p.deltaRepeat[1], deltaRepeatState[1]);
      }
      pair = deltaRecent.Take(index + (previous == Item::Delta ? 1 : 0));
    }
    previous = Item::Delta;
    const uint32_t length = readLength();
    if (length == 0) return LzmsDamaged("a length code is invalid");
    // A delta match: each byte is the byte `offset` back plus the change between the two bytes
    // `span` before each of them.
    const auto power = static_cast<unsigned>(pair >> 32);
    const uint64_t span = uint64_t{1} << power;
    const uint64_t offset = (pair & 0xFFFFFFFFu) << power;
    if (offset + span > pos) return LzmsDamaged("a delta match reaches before the start of the chunk");
    if (length > outSize - pos) return LzmsDamaged("a delta match reaches past the end of the chunk");
    for (uint32_t i = 0; i < length; ++i, ++pos) {
      out[pos] = static_cast<uint8_t>(out[pos - offset] + out[pos - span] - out[pos - offset - span]);
    }
  }
  x86_.Undo(out, outSize);
  return Status::Ok();
}

}  // namespace vk::imaging
