#include "imaging/HuffmanEncoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vk::imaging {

void BuildHuffmanLengths(const uint32_t* freqs, unsigned count, unsigned maxLength,
                         uint8_t* lengths) {
  std::memset(lengths, 0, count);
  // The used symbols, least frequent first (ties by symbol, so the result is deterministic).
  std::vector<uint32_t> used;
  used.reserve(count);
  for (unsigned s = 0; s < count; ++s) {
    if (freqs[s] != 0) used.push_back(s);
  }
  if (used.empty()) return;
  if (used.size() == 1) {
    // One codeword alone is not a complete code; a second one that is never sent completes it.
    lengths[used[0]] = 1;
    lengths[used[0] == 0 ? 1 : 0] = 1;
    return;
  }
  std::sort(used.begin(), used.end(), [&](uint32_t a, uint32_t b) {
    return freqs[a] != freqs[b] ? freqs[a] < freqs[b] : a < b;
  });

  // The classic two-queue construction: leaves in order of weight, merged nodes are made in
  // order of weight too, so the two lightest are always at the fronts of the two queues.
  const size_t n = used.size();
  std::vector<uint64_t> weight(2 * n - 1);
  std::vector<uint32_t> parent(2 * n - 1, 0);
  for (size_t i = 0; i < n; ++i) weight[i] = freqs[used[i]];
  size_t leaf = 0;
  size_t merged = n;
  size_t next = n;
  auto takeLightest = [&]() {
    if (leaf < n && (merged >= next || weight[leaf] <= weight[merged])) return leaf++;
    return merged++;
  };
  for (; next < 2 * n - 1; ++next) {
    const size_t a = takeLightest();
    const size_t b = takeLightest();
    weight[next] = weight[a] + weight[b];
    parent[a] = parent[b] = static_cast<uint32_t>(next);
  }
  // Depths from the root down: a parent is always made after its children.
  std::vector<uint32_t> depth(2 * n - 1, 0);
  for (size_t i = 2 * n - 2; i-- > 0;) depth[i] = depth[parent[i]] + 1;

  // Counts per length, the too-long ones clamped, then the Kraft sum brought back to exactly one
  // by moving codewords down from shorter lengths (each step lowers the excess by one).
  uint32_t perLength[33] = {};
  for (size_t i = 0; i < n; ++i) ++perLength[std::min<uint32_t>(depth[i], maxLength)];
  uint64_t total = 0;
  for (unsigned len = 1; len <= maxLength; ++len) {
    total += static_cast<uint64_t>(perLength[len]) << (maxLength - len);
  }
  while (total > (uint64_t{1} << maxLength)) {
    --perLength[maxLength];
    for (unsigned len = maxLength - 1; len > 0; --len) {
      if (perLength[len] != 0) {
        --perLength[len];
        perLength[len + 1] += 2;
        break;
      }
    }
    --total;
  }
  // The most frequent symbols get the shortest codewords.
  size_t i = n;
  for (unsigned len = 1; len <= maxLength; ++len) {
    for (uint32_t k = 0; k < perLength[len]; ++k) lengths[used[--i]] = static_cast<uint8_t>(len);
  }
}

void BuildCanonicalCodewords(const uint8_t* lengths, unsigned count, uint32_t* codewords) {
  uint32_t perLength[33] = {};
  for (unsigned s = 0; s < count; ++s) ++perLength[lengths[s]];
  perLength[0] = 0;
  uint32_t next[33] = {};
  uint32_t code = 0;
  for (unsigned len = 1; len <= 32; ++len) {
    code = (code + perLength[len - 1]) << 1;
    next[len] = code;
  }
  for (unsigned s = 0; s < count; ++s) {
    codewords[s] = lengths[s] ? next[lengths[s]]++ : 0;
  }
}

}  // namespace vk::imaging
