#include "imaging/LzxDecompressor.h"

#include <cstring>

#include "imaging/WordBitReader.h"

namespace vk::imaging {

namespace {

constexpr int kLzxVerbatim = 1;
constexpr int kLzxAligned = 2;
constexpr int kLzxUncompressed = 3;
constexpr uint32_t kLzxDefaultBlock = 32768;
constexpr int32_t kLzxE8FileSize = 12000000;

// The first match offset of each offset slot, already counting the three recent-offset slots
// (so slot 3 is the real offset 1), and the extra bits each slot reads.
constexpr int32_t kLzxSlotBase[51] = {
    -2,      -1,      0,       1,       2,       4,       6,       10,      14,      22,
    30,      46,      62,      94,      126,     190,     254,     382,     510,     766,
    1022,    1534,    2046,    3070,    4094,    6142,    8190,    12286,   16382,   24574,
    32766,   49150,   65534,   98302,   131070,  196606,  262142,  393214,  524286,  655358,
    786430,  917502,  1048574, 1179646, 1310718, 1441790, 1572862, 1703934, 1835006, 1966078,
    2097150};
constexpr uint8_t kLzxExtraBits[50] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,
                                       5,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10, 11, 11,
                                       12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 17, 17, 17,
                                       17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17};

Error LzxDamaged(const char* what) { return MakeError(std::string("damaged LZX data: ") + what); }

// Called for every symbol: kept inline, which the compiler does not always decide on its own.
[[gnu::always_inline]] inline unsigned LzxDecode(WordBitReader& bits, const HuffmanDecoder& code) {
  bits.Ensure(code.maxLength());
  unsigned used = 0;
  const unsigned symbol = code.Decode(bits.Peek(code.maxLength()), used);
  bits.Remove(used);
  return symbol;
}

// Undoes the compressor's translation of x86 call targets: after each E8 byte (but not in the
// last ten bytes) a 32-bit absolute target within the magic file size goes back to relative.
void UndoE8Translation(uint8_t* data, size_t size) {
  if (size <= 10) return;
  for (size_t i = 0; i < size - 10;) {
    if (data[i] != 0xE8) {
      // Most bytes are not E8: the library's search skips them far faster than a byte loop.
      const void* next = std::memchr(data + i, 0xE8, size - 10 - i);
      if (next == nullptr) break;
      i = static_cast<size_t>(static_cast<const uint8_t*>(next) - data);
    }
    uint8_t* target = data + i + 1;
    const auto absolute = static_cast<int32_t>(
        static_cast<uint32_t>(target[0]) | static_cast<uint32_t>(target[1]) << 8 |
        static_cast<uint32_t>(target[2]) << 16 | static_cast<uint32_t>(target[3]) << 24);
    const auto position = static_cast<int32_t>(i);
    int32_t relative = 0;
    bool change = false;
    if (absolute >= 0) {
      if (absolute < kLzxE8FileSize) {
        relative = absolute - position;
        change = true;
      }
    } else if (absolute >= -position) {
      relative = absolute + kLzxE8FileSize;
      change = true;
    }
    if (change) {
      const auto v = static_cast<uint32_t>(relative);
      target[0] = static_cast<uint8_t>(v);
      target[1] = static_cast<uint8_t>(v >> 8);
      target[2] = static_cast<uint8_t>(v >> 16);
      target[3] = static_cast<uint8_t>(v >> 24);
    }
    i += 5;
  }
}

}  // namespace

LzxDecompressor::LzxDecompressor(unsigned windowOrder) : windowOrder_(windowOrder) {
  // The largest offset is the window size less three; the slots run until their base passes it.
  const uint32_t maxOffset = (1u << windowOrder) - 3;
  unsigned slots = 30;
  while (slots < 50 && maxOffset >= static_cast<uint32_t>(kLzxSlotBase[slots])) ++slots;
  mainSymbols_ = 256 + slots * 8;
}

bool LzxDecompressor::ReadLengths(WordBitReader& bits, uint8_t* lengths, unsigned count) {
  uint8_t preLengths[20];
  for (uint8_t& len : preLengths) len = static_cast<uint8_t>(bits.Read(4));
  if (!preCode_.Build(preLengths, 20, 15)) return false;
  // A run may pass `count` by up to 50 entries; the tables have room for that (kSpill).
  unsigned i = 0;
  while (i < count) {
    unsigned presym = LzxDecode(bits, preCode_);
    if (presym < 17) {
      lengths[i] = static_cast<uint8_t>((lengths[i] + 17 - presym) % 17);
      ++i;
      continue;
    }
    unsigned run = 0;
    uint8_t value = 0;
    if (presym == 17) {
      run = 4 + bits.Read(4);
    } else if (presym == 18) {
      run = 20 + bits.Read(5);
    } else {
      run = 4 + bits.Read(1);
      presym = LzxDecode(bits, preCode_);
      if (presym > 17) return false;
      value = static_cast<uint8_t>((lengths[i] + 17 - presym) % 17);
    }
    for (unsigned k = 0; k < run; ++k) lengths[i++] = value;
  }
  return true;
}

Status LzxDecompressor::ReadBlockHeader(WordBitReader& bits, int& type, uint32_t& size,
                                        uint32_t recent[3]) {
  bits.Ensure(4);
  type = static_cast<int>(bits.Pop(3));
  if (bits.Pop(1)) {
    size = kLzxDefaultBlock;
  } else {
    size = bits.Read(16);
    if (windowOrder_ >= 16) size = (size << 8) | bits.Read(8);
  }
  switch (type) {
    case kLzxAligned:
      for (uint8_t& len : alignedLengths_) len = static_cast<uint8_t>(bits.Read(3));
      [[fallthrough]];
    case kLzxVerbatim:
      // The literal part and the match part are sent separately; a run that spills out of the
      // literal part lands in the match part's previous lengths, as the format has it.
      if (!ReadLengths(bits, mainLengths_, 256) ||
          !ReadLengths(bits, mainLengths_ + 256, mainSymbols_ - 256) ||
          !ReadLengths(bits, lengthLengths_, kLengthSymbols)) {
        return LzxDamaged("the codeword lengths of a block are invalid");
      }
      return Status::Ok();
    case kLzxUncompressed:
      // The three recent offsets follow at the next word boundary; when the stream is already
      // there, a whole word is skipped.
      bits.Ensure(1);
      bits.Align();
      for (int i = 0; i < 3; ++i) {
        if (!bits.ReadLe32(recent[i])) return LzxDamaged("an uncompressed block is cut short");
        if (recent[i] == 0) return LzxDamaged("an uncompressed block has a zero offset");
      }
      return Status::Ok();
    default:
      return LzxDamaged("unknown block type");
  }
}

Status LzxDecompressor::DecodeBlock(WordBitReader& bits, int type, uint8_t* out, size_t pos,
                                    size_t end, uint32_t recent[3]) {
  if (!mainCode_.Build(mainLengths_, mainSymbols_, 16) ||
      !lengthCode_.Build(lengthLengths_, kLengthSymbols, 16)) {
    return LzxDamaged("a block's codes are not valid Huffman codes");
  }
  const bool aligned = type == kLzxAligned;
  if (aligned && !alignedCode_.Build(alignedLengths_, 8, 7)) {
    return LzxDamaged("a block's aligned-offset code is not a valid Huffman code");
  }
  while (pos < end) {
    const unsigned mainSymbol = LzxDecode(bits, mainCode_);
    if (mainSymbol < 256) {
      out[pos++] = static_cast<uint8_t>(mainSymbol);
      continue;
    }
    uint32_t length = mainSymbol & 7u;
    const unsigned slot = (mainSymbol - 256) >> 3;
    if (length == 7) length += LzxDecode(bits, lengthCode_);
    length += 2;
    uint32_t offset = 0;
    if (slot < 3) {
      offset = recent[slot];
      recent[slot] = recent[0];
    } else {
      const unsigned extra = kLzxExtraBits[slot];
      if (aligned && slot >= 8) {
        offset = bits.Read(extra - 3) << 3;
        offset |= LzxDecode(bits, alignedCode_);
      } else {
        offset = bits.Read(extra);
      }
      offset += static_cast<uint32_t>(kLzxSlotBase[slot]);
      recent[2] = recent[1];
      recent[1] = recent[0];
    }
    recent[0] = offset;
    if (offset == 0 || offset > pos) return LzxDamaged("a match reaches before the start of the chunk");
    if (length > end - pos) return LzxDamaged("a match reaches past the end of its block");
    const uint8_t* from = out + pos - offset;
    if (offset >= length) {
      std::memcpy(out + pos, from, length);  // source and destination do not overlap
    } else {
      for (uint32_t i = 0; i < length; ++i) out[pos + i] = from[i];  // a run repeats itself
    }
    pos += length;
  }
  return Status::Ok();
}

Status LzxDecompressor::Decompress(const uint8_t* in, size_t inSize, uint8_t* out,
                                   size_t outSize) {
  if (outSize > (size_t{1} << windowOrder_)) return LzxDamaged("the chunk is larger than the window");
  WordBitReader bits(in, inSize);
  uint32_t recent[3] = {1, 1, 1};
  std::memset(mainLengths_, 0, sizeof mainLengths_);
  std::memset(lengthLengths_, 0, sizeof lengthLengths_);
  size_t pos = 0;
  while (pos < outSize) {
    int type = 0;
    uint32_t size = 0;
    if (Status header = ReadBlockHeader(bits, type, size, recent); !header) return header;
    if (size == 0 || size > outSize - pos) return LzxDamaged("a block's size does not fit the chunk");
    if (type == kLzxUncompressed) {
      if (bits.remaining() < size) return LzxDamaged("an uncompressed block is cut short");
      std::memcpy(out + pos, bits.position(), size);
      bits.Skip(size);
      // The stream goes on at a word boundary.
      if (size & 1) bits.SkipPadByte();
    } else if (Status block = DecodeBlock(bits, type, out, pos, pos + size, recent); !block) {
      return block;
    }
    pos += size;
  }
  UndoE8Translation(out, outSize);
  return Status::Ok();
}

}  // namespace vk::imaging
