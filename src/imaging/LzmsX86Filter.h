// The x86 filter of LZMS. Before compressing, the compressor turns the relative addresses of some
// x86 instructions (call, RIP-relative lea/mov, indirect call, lock add) into absolute ones, which
// repeat more often; the decompressor turns them back. It does so only where the data looks like
// machine code: where an instruction's target was used by another such instruction shortly before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vk::imaging {

class LzmsX86Filter {
 public:
  LzmsX86Filter() : lastUse_(65536) {}

  // Undoes the translation in place in `data` (one whole decompressed chunk of at most 2^30
  // bytes). Reads and writes only inside `data`.
  void Undo(uint8_t* data, size_t size);

 private:
  // Where each 16-bit target was last used, by the position of the end of its instruction.
  std::vector<int32_t> lastUse_;
};

}  // namespace vk::imaging
