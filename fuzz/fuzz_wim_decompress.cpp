// Fuzz target for the decompressors: the first byte chooses the format (its value modulo 3:
// XPRESS, LZX, LZMS), the next two the output size (1..65536); the rest is one compressed chunk.
// The sanitizers find reads or writes outside the buffers; the engine's time-out finds a loop
// that does not end.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/Decompressor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static const vk::imaging::Compression kFormats[] = {vk::imaging::Compression::Xpress,
                                                      vk::imaging::Compression::Lzx,
                                                      vk::imaging::Compression::Lzms};
  const vk::imaging::Compression compression = kFormats[data[0] % 3];
  const size_t outSize = static_cast<size_t>(data[1] | data[2] << 8) + 1;
  auto decompressor = vk::imaging::MakeDecompressor(compression, 65536);
  if (!decompressor) return 0;
  std::vector<uint8_t> out(outSize);
  (void)(*decompressor)->Decompress(data + 3, size - 3, out.data(), out.size());  // damage is expected
  return 0;
}
