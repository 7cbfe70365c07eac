/*
 * Links each position in front of the chain for its three-byte hash: head_ holds a hash's newest
 * position, prev_ the one before each position. After Reset, Find and Skip add positions in rising
 * order, and Find also walks the chain for the longest match. The chunk is read through the
 * caller's pointer, so it must outlive the searches.
 */
#include "imaging/MatchFinder.h"

#include <algorithm>
#include <cstring>

namespace vk::imaging {

namespace {
constexpr uint32_t kNoPosition = 0xFFFFFFFFu;
}

MatchFinder::MatchFinder(unsigned maxChain, unsigned niceLength)
    : maxChain_(maxChain), niceLength_(niceLength), head_(size_t{1} << kHashBits) {}

void MatchFinder::Reset(const uint8_t* data, size_t size) {
  data_ = data;
  size_ = size;
  std::fill(head_.begin(), head_.end(), kNoPosition);
  // Old links can stay: with head_ cleared, chains reach only positions whose link was written
  // since.
  if (prev_.size() < size) prev_.resize(size);
}

uint32_t MatchFinder::Hash(size_t pos) const {
  const uint32_t v = static_cast<uint32_t>(data_[pos]) | static_cast<uint32_t>(data_[pos + 1]) << 8 |
                     static_cast<uint32_t>(data_[pos + 2]) << 16;
  return (v * 0x9E3779B1u) >> (32 - kHashBits);
}

unsigned MatchFinder::MatchLength(const uint8_t* a, const uint8_t* b, unsigned limit) {
  unsigned len = 0;
  // Eight bytes at a time: the first differing byte is the lowest set bit of the difference.
  while (len + 8 <= limit) {
    uint64_t x = 0;
    uint64_t y = 0;
    std::memcpy(&x, a + len, 8);
    std::memcpy(&y, b + len, 8);
    // Relies on little-endian loads: a difference of 0x050000 has 16 trailing zero bits, so two
    // more bytes match.
    if (x != y) return len + static_cast<unsigned>(__builtin_ctzll(x ^ y) >> 3);
    len += 8;
  }
  while (len < limit && a[len] == b[len]) ++len;
  return len;
}

void MatchFinder::Skip(size_t pos) {
  if (pos + 3 > size_) return;
  const uint32_t h = Hash(pos);
  prev_[pos] = head_[h];
  head_[h] = static_cast<uint32_t>(pos);
}

unsigned MatchFinder::Find(size_t pos, unsigned maxLength, uint32_t maxOffset, uint32_t& offset) {
  if (pos + 3 > size_) return 0;
  const uint32_t h = Hash(pos);
  uint32_t candidate = head_[h];
  prev_[pos] = candidate;
  head_[h] = static_cast<uint32_t>(pos);
  maxLength = static_cast<unsigned>(std::min<size_t>(maxLength, size_ - pos));
  if (maxLength < 3) return 0;
  const uint8_t* here = data_ + pos;
  // Starting at 2 lets only matches of 3 or more count; best stays below maxLength while the loop
  // runs, keeping here[best] inside the chunk.
  unsigned best = 2;
  for (unsigned steps = maxChain_; candidate != kNoPosition && steps != 0; --steps) {
    const size_t distance = pos - candidate;
    // Links lead to ever older positions, so the remaining candidates are farther still.
    if (distance > maxOffset) break;
    const uint8_t* there = data_ + candidate;
    // Only a candidate that beats the best so far at its last byte is worth a full comparison.
    if (there[best] == here[best] && there[0] == here[0] && there[1] == here[1]) {
      const unsigned len = MatchLength(here, there, maxLength);
      if (len > best) {
        best = len;
        offset = static_cast<uint32_t>(distance);
        if (len >= niceLength_ || len == maxLength) break;
      }
    }
    candidate = prev_[candidate];
  }
  return best >= 3 ? best : 0;
}

}  // namespace vk::imaging
