/*
 * Creates the decompressor for a format after checking the chunk size against that format's upper
 * limit. Unlike MakeCompressor, it also accepts sizes that are not powers of two.
 */
#include "imaging/Decompressor.h"

#include "imaging/LzmsDecompressor.h"
#include "imaging/LzxDecompressor.h"
#include "imaging/XpressDecompressor.h"

namespace vk::imaging {

Result<std::unique_ptr<Decompressor>> MakeDecompressor(Compression compression,
                                                       uint32_t chunkSize) {
  const std::string size = std::to_string(chunkSize);
  switch (compression) {
    case Compression::Xpress:
      if (chunkSize == 0 || chunkSize > (1u << 16)) {
        return MakeError("XPRESS chunks of " + size + " bytes are not possible");
      }
      return std::unique_ptr<Decompressor>(std::make_unique<XpressDecompressor>());
    case Compression::Lzx: {
      if (chunkSize == 0 || chunkSize > (1u << 21)) {
        return MakeError("LZX chunks of " + size + " bytes are not possible");
      }
      // Finds the smallest window, as a power of two and at least 32 KiB, that holds a whole
      // chunk: 100000 bytes give order 17 (131072). The limit checked above keeps the order at 21
      // or less, so the shift can't overflow.
      unsigned order = 15;
      while ((1u << order) < chunkSize) ++order;
      return std::unique_ptr<Decompressor>(std::make_unique<LzxDecompressor>(order));
    }
    case Compression::Lzms:
      if (chunkSize == 0 || chunkSize > (1u << 26)) {
        return MakeError("LZMS chunks of " + size + " bytes are not possible");
      }
      return std::unique_ptr<Decompressor>(std::make_unique<LzmsDecompressor>());
    case Compression::None:
      break;
  }
  return MakeError("no decompressor for compression type " +
                   std::to_string(static_cast<uint32_t>(compression)));
}

}  // namespace vk::imaging
