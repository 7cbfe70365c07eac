// Finds earlier repetitions of the bytes at a position inside one chunk, for the LZ77 stage of the
// XPRESS and LZX compressors: hash chains over three-byte prefixes, searched newest first and
// cut off after a bounded number of candidates so that long runs of equal prefixes stay fast.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vk::imaging {

class MatchFinder {
 public:
  // `maxChain`: how many earlier positions with the same prefix are compared at most;
  // `niceLength`: a match this long ends the search at once.
  MatchFinder(unsigned maxChain, unsigned niceLength);

  // Starts on a new chunk of `size` bytes (at most 2^31); no match reaches before its start.
  void Reset(const uint8_t* data, size_t size);

  // Records `pos` and returns the length of the longest earlier match at `pos` (0 when none of
  // at least 3 bytes), no longer than `maxLength`, with its distance in `offset` (at most
  // `maxOffset`). Positions must be passed in increasing order, each once, through this call
  // or Skip.
  unsigned Find(size_t pos, unsigned maxLength, uint32_t maxOffset, uint32_t& offset);
  // Records `pos` without searching.
  void Skip(size_t pos);

  // How many bytes at `a` and `b` are equal, up to `limit`.
  static unsigned MatchLength(const uint8_t* a, const uint8_t* b, unsigned limit);

 private:
  static constexpr unsigned kHashBits = 15;
  uint32_t Hash(size_t pos) const;

  unsigned maxChain_;
  unsigned niceLength_;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  std::vector<uint32_t> head_;
  std::vector<uint32_t> prev_;
};

}  // namespace vk::imaging
