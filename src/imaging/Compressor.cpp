/*
 * Checks that a chunk size suits the chosen format and creates the matching compressor, or returns
 * an error that says why none can be made.
 */
#include "imaging/Compressor.h"

#include "imaging/LzxCompressor.h"
#include "imaging/XpressCompressor.h"

namespace vk::imaging {

Result<std::unique_ptr<Compressor>> MakeCompressor(Compression compression, uint32_t chunkSize) {
  // Zero needs its own test, because 0 & (0 - 1) is also 0 and would pass as a power of two.
  const bool powerOfTwo = chunkSize != 0 && (chunkSize & (chunkSize - 1)) == 0;
  const std::string size = std::to_string(chunkSize);
  switch (compression) {
    case Compression::Xpress:
      if (!powerOfTwo || chunkSize < (1u << 12) || chunkSize > (1u << 16)) {
        return MakeError("XPRESS chunks of " + size + " bytes cannot be written");
      }
      return std::unique_ptr<Compressor>(std::make_unique<XpressCompressor>(chunkSize));
    case Compression::Lzx:
      // The bounds are 32 KiB and 2 MiB.
      if (!powerOfTwo || chunkSize < (1u << 15) || chunkSize > (1u << 21)) {
        return MakeError("LZX chunks of " + size + " bytes cannot be written");
      }
      return std::unique_ptr<Compressor>(std::make_unique<LzxCompressor>(chunkSize));
    case Compression::Lzms:
      return MakeError(kErrNotSupported,
                       "LZMS compression cannot be written by this program yet; choose XPRESS, "
                       "LZX or none");
    case Compression::None:
      break;
  }
  // Reached for None and for a value outside the enumeration, which matches no case.
  return MakeError("no compressor for compression type " +
                   std::to_string(static_cast<uint32_t>(compression)));
}

}  // namespace vk::imaging
