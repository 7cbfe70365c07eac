/*
 * Computes SHA-1 digests, feeding a file block by block so that its size does not decide the
 * memory used, and a text in one call after conversion.
 */
#include "uDigestFunctions.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/Digest.h"
#include "platform/RawFile.h"
#include "platform/Text.h"

namespace vk {

std::string SHA1OfFile(const std::string& file, const HashProgress& progress) {
  auto f = platform::RawFile::Open(file, platform::RawFile::Mode::Read);
  if (!f) return {};
  auto size = (*f)->Size();
  if (!size) return {};
  const uint64_t total = *size;
  // A 10-byte file gets a 10-byte buffer. An empty file gets one byte, skips the loop and yields
  // the digest of no data, not an empty string.
  std::vector<char> block(static_cast<size_t>(std::min<uint64_t>(kSha1BlockSize, std::max<uint64_t>(total, 1))));
  platform::Digest digest(platform::Digest::Algorithm::Sha1);
  uint64_t done = 0;
  while (done < total) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(block.size(), total - done));
    if (!(*f)->ReadAt(done, block.data(), n).ok()) return {};
    digest.Update(block.data(), n);
    done += n;
    if (progress) {
      bool cancel = false;
      // Cancelling after the last block still discards the digest.
      progress(cancel, done, total);
      if (cancel) return {};
    }
  }
  return digest.HexUpper();
}

std::string SHA1OfText(const std::string& text) {
  return platform::Sha1Hex(platform::Utf8ToAnsi(text));
}

}  // namespace vk
