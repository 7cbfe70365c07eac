// Huffman codes for the compressors: codeword lengths limited to what each format can store, and
// the canonical codewords the decoders rebuild from those lengths alone.
#pragma once

#include <cstdint>

namespace vk::imaging {

// Gives each of `count` symbols with frequency `freqs[s]` a codeword length of at most
// `maxLength` bits (0 for a symbol that never occurs) in `lengths`. The lengths always form a
// complete code, which the decoders insist on: a lone used symbol gets a partner of length 1, and
// a code with no used symbol at all has every length 0. `count` must be at most 2048 and
// 2^maxLength at least `count`.
void BuildHuffmanLengths(const uint32_t* freqs, unsigned count, unsigned maxLength,
                         uint8_t* lengths);

// The canonical codeword of every symbol (shorter codewords first, equal lengths in symbol
// order), to be written from its highest bit.
void BuildCanonicalCodewords(const uint8_t* lengths, unsigned count, uint32_t* codewords);

}  // namespace vk::imaging
