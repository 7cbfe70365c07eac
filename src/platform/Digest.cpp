#include "Digest.h"

#include <gcrypt.h>

#include <mutex>
#include <stdexcept>

#include "Strings.h"

namespace vk::platform {

namespace {

// libgcrypt must be initialised once before first use; secure memory is not needed for digests.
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

int AlgorithmId(Digest::Algorithm a) {
  switch (a) {
    case Digest::Algorithm::Md5:
      return GCRY_MD_MD5;
    case Digest::Algorithm::Sha1:
      return GCRY_MD_SHA1;
    case Digest::Algorithm::Sha256:
      return GCRY_MD_SHA256;
  }
  return GCRY_MD_SHA1;
}

}  // namespace

struct Digest::Impl {
  gcry_md_hd_t handle = nullptr;
  int algorithm = 0;
};

Digest::Digest(Algorithm algorithm) : impl_(std::make_unique<Impl>()) {
  EnsureGcrypt();
  impl_->algorithm = AlgorithmId(algorithm);
  // Opening a digest the library was built with cannot fail short of memory exhaustion.
  if (gcry_md_open(&impl_->handle, impl_->algorithm, 0) != 0)
    throw std::runtime_error("libgcrypt cannot open the digest");
}

Digest::~Digest() {
  if (impl_ && impl_->handle) gcry_md_close(impl_->handle);
}

void Digest::Update(const void* data, size_t length) { gcry_md_write(impl_->handle, data, length); }

std::string Digest::HexUpper() {
  const unsigned char* d = gcry_md_read(impl_->handle, impl_->algorithm);
  return vk::HexUpper(d, gcry_md_get_algo_dlen(impl_->algorithm));
}

void Digest::Reset() { gcry_md_reset(impl_->handle); }

std::string Md5Hex(std::string_view bytes) {
  Digest d(Digest::Algorithm::Md5);
  d.Update(bytes);
  return d.HexUpper();
}

uint32_t Crc32(const void* data, size_t length) {
  EnsureGcrypt();
  unsigned char out[4] = {};
  gcry_md_hash_buffer(GCRY_MD_CRC32, out, data, length);
  // libgcrypt writes the checksum most significant byte first.
  return uint32_t(out[0]) << 24 | uint32_t(out[1]) << 16 | uint32_t(out[2]) << 8 | out[3];
}

std::string Sha1Hex(std::string_view bytes) {
  Digest d(Digest::Algorithm::Sha1);
  d.Update(bytes);
  return d.HexUpper();
}

}  // namespace vk::platform
