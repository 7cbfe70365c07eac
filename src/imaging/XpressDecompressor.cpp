/*
 * Expands one XPRESS Huffman chunk into exactly outSize bytes, or reports damage. The first 256
 * input bytes give the codeword lengths from which code_ is rebuilt on each call; the rest is a
 * word stream with long match lengths as raw bytes in between. Decoding stops once the output is
 * full, so an end symbol after the last item is not read.
 */
#include "imaging/XpressDecompressor.h"

#include <cstring>

#include "imaging/WordBitReader.h"

namespace vk::imaging {

namespace {

constexpr unsigned kXpressSymbols = 512;
constexpr unsigned kXpressMaxCodeLength = 15;
constexpr uint32_t kXpressMinMatch = 3;

Error XpressDamaged(const char* what) { return MakeError(std::string("damaged XPRESS data: ") + what); }

}  // namespace

Status XpressDecompressor::Decompress(const uint8_t* in, size_t inSize, uint8_t* out,
                                      size_t outSize) {
  if (inSize < kXpressSymbols / 2) return XpressDamaged("the code table is cut short");
  uint8_t lengths[kXpressSymbols];
  for (unsigned i = 0; i < kXpressSymbols / 2; ++i) {
    lengths[2 * i] = in[i] & 0x0F;
    lengths[2 * i + 1] = in[i] >> 4;
  }
  if (!code_.Build(lengths, kXpressSymbols, kXpressMaxCodeLength)) {
    return XpressDamaged("the codeword lengths do not form a Huffman code");
  }
  WordBitReader bits(in + kXpressSymbols / 2, inSize - kXpressSymbols / 2);
  size_t pos = 0;
  while (pos < outSize) {
    bits.Ensure(kXpressMaxCodeLength);
    unsigned used = 0;
    const unsigned symbol = code_.Decode(bits.Peek(kXpressMaxCodeLength), used);
    bits.Remove(used);
    if (symbol < 256) {
      out[pos++] = static_cast<uint8_t>(symbol);
      continue;
    }
    uint32_t length = symbol & 0x0F;
    const unsigned log2Offset = (symbol >> 4) & 0x0F;
    // The offset's bits must be loaded before any length byte is read, because those bytes lie
    // after the words loaded so far.
    bits.Ensure(16);
    const uint32_t offset = (1u << log2Offset) | bits.Pop(log2Offset);
    if (length == 0x0F) {
      uint8_t extra = 0;
      if (!bits.ReadByte(extra)) return XpressDamaged("a match length is cut short");
      length += extra;
      // An extra byte of 255 makes the 16-bit value replace the sum: length 300 comes as 15, 255,
      // 297, and 297 + 3 gives 300.
      if (length == 0x0F + 0xFF) {
        uint32_t full = 0;
        if (!bits.ReadLe16(full)) return XpressDamaged("a match length is cut short");
        length = full;
      }
    }
    length += kXpressMinMatch;
    if (offset > pos) return XpressDamaged("a match reaches before the start of the chunk");
    if (length > outSize - pos) return XpressDamaged("a match reaches past the end of the chunk");
    // Byte by byte: a match may overlap the bytes it produces.
    const uint8_t* from = out + pos - offset;
    for (uint32_t i = 0; i < length; ++i) out[pos + i] = from[i];
    pos += length;
  }
  return Status::Ok();
}

}  // namespace vk::imaging
