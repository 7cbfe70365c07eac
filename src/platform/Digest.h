// Message digests through libgcrypt (both builds).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vk::platform {

class Digest {
 public:
  enum class Algorithm { Md5, Sha1, Sha256 };
  explicit Digest(Algorithm algorithm);
  ~Digest();
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;

  void Update(const void* data, size_t length);
  void Update(std::string_view text) { Update(text.data(), text.size()); }
  // Upper-case hexadecimal digest; the object can be reused after Reset.
  std::string HexUpper();
  void Reset();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

std::string Md5Hex(std::string_view bytes);
// CRC-32 (the IEEE 802.3 polynomial, as GPT headers and the UD area use it).
uint32_t Crc32(const void* data, size_t length);
std::string Sha1Hex(std::string_view bytes);

}  // namespace vk::platform
