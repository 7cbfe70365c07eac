#include "disk/uCrc32.h"

#include <gcrypt.h>

#include <mutex>

namespace vk {

namespace {

// libgcrypt must be initialised once before first use; digests need no secure memory. The
// initialisation is skipped when another part of the program has finished it already.
void EnsureGcrypt() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
      gcry_check_version(nullptr);
      gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
      gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    }
  });
}

}  // namespace

uint32_t Crc32(const void* data, size_t length) {
  EnsureGcrypt();
  unsigned char digest[4] = {};
  gcry_md_hash_buffer(GCRY_MD_CRC32, digest, data, length);
  // libgcrypt writes the value most significant byte first.
  return static_cast<uint32_t>(digest[0]) << 24 | static_cast<uint32_t>(digest[1]) << 16 |
         static_cast<uint32_t>(digest[2]) << 8 | static_cast<uint32_t>(digest[3]);
}

}  // namespace vk
