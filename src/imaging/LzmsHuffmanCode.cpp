#include "imaging/LzmsHuffmanCode.h"

#include <algorithm>

namespace vk::imaging {

void LzmsHuffmanCode::Reset(unsigned symbols, unsigned interval) {
  symbols_ = symbols;
  interval_ = interval;
  counts_.assign(symbols, 1);
  if (!Rebuild()) symbols_ = 0;  // cannot happen for counts of one, but stay safe
}

bool LzmsHuffmanCode::Rebuild() {
  untilRebuild_ = interval_;
  const unsigned n = symbols_;
  if (n < 2) {
    // No real code: one 1-bit codeword for symbol 0 (when it exists) and one that is never valid.
    const uint8_t lengths[2] = {1, 1};
    decoder_.Build(lengths, 2, kMaxLength);
    return true;
  }
  // The symbols in order of (count, symbol); counts stay far below 2^22, so both fit one key.
  order_.resize(n);
  for (unsigned s = 0; s < n; ++s) order_[s] = counts_[s] << 10 | s;
  std::sort(order_.begin(), order_.end());

  // The tree with two queues: the leaves in order, and the merged nodes, which come out in
  // order of weight by construction. A leaf is taken before a merged node of equal weight.
  // parents_[0..n-1] are the leaves' parents, parents_[n + k] the parent of merged node k.
  weights_.resize(n - 1);
  parents_.resize(2 * n - 1);
  unsigned leaf = 0;
  unsigned merged = 0;  // the next merged node still without a parent
  for (unsigned made = 0; made < n - 1; ++made) {
    uint32_t weight = 0;
    for (int pick = 0; pick < 2; ++pick) {
      const bool takeLeaf =
          leaf < n && (merged == made || (order_[leaf] >> 10) <= weights_[merged]);
      if (takeLeaf) {
        weight += order_[leaf] >> 10;
        parents_[leaf++] = made;
      } else {
        weight += weights_[merged];
        parents_[n + merged++] = made;
      }
    }
    weights_[made] = weight;
  }
  // Depths from the root (the last merged node) down: a node's parent was made after it.
  std::vector<uint32_t>& depth = weights_;  // reused: merged node k's depth
  depth[n - 2] = 0;
  for (unsigned k = n - 2; k-- > 0;) depth[k] = depth[parents_[n + k]] + 1;
  unsigned perLength[kMaxLength + 1] = {};
  for (unsigned i = 0; i < n; ++i) {
    const uint32_t length = depth[parents_[i]] + 1;
    if (length > kMaxLength) return false;
    ++perLength[length];
  }
  // The longest codewords go to the rarest symbols, ties to the lower symbol first.
  lengths_.assign(n, 0);
  unsigned next = 0;
  for (unsigned length = kMaxLength; length >= 1; --length) {
    for (unsigned i = 0; i < perLength[length]; ++i) lengths_[order_[next++] & 1023u] = static_cast<uint8_t>(length);
  }
  return decoder_.Build(lengths_.data(), n, kMaxLength);
}

}  // namespace vk::imaging
