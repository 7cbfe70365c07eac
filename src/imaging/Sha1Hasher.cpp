/*
 * Turns the digest's hexadecimal text into raw hash bytes, for a running hash or a single buffer.
 */
#include "imaging/Sha1Hasher.h"

#include <string>

namespace vk::imaging {

Sha1 Sha1Hasher::Final() {
  const std::string hex = digest_.HexUpper();
  digest_.Reset();
  Sha1 hash{};
  // Relies on capital digits: "4F" gives 4 and 15, so the byte 79.
  auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
  for (size_t i = 0; i < hash.size() && 2 * i + 1 < hex.size(); ++i) {
    hash[i] = static_cast<uint8_t>(nibble(hex[2 * i]) << 4 | nibble(hex[2 * i + 1]));
  }
  return hash;
}

Sha1 Sha1Of(const void* data, size_t size) {
  Sha1Hasher hasher;
  hasher.Update(data, size);
  return hasher.Final();
}

}  // namespace vk::imaging
