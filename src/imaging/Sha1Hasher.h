// The SHA-1 of a blob as the WIM format keeps it: 20 raw bytes, computed piece by piece while
// the blob is read or written.
#pragma once

#include <cstddef>

#include "imaging/BlobTable.h"
#include "platform/Digest.h"

namespace vk::imaging {

class Sha1Hasher {
 public:
  Sha1Hasher() : digest_(platform::Digest::Algorithm::Sha1) {}
  void Update(const void* data, size_t size) { digest_.Update(data, size); }
  // The hash of everything given since construction or the last Final; starts over.
  Sha1 Final();

 private:
  platform::Digest digest_;
};

// The SHA-1 of `size` bytes at `data`.
Sha1 Sha1Of(const void* data, size_t size);

}  // namespace vk::imaging
