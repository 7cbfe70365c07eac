// Fuzz target for the XML data: every input is the UTF-16 resource of a WIM file. The first byte
// chooses the image count (0..255). Besides the sanitizers' findings, the target stops when an
// accepted document does not give exactly one record per image, numbered 1..count.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "imaging/WimImageInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint32_t count = data[0];
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  auto images = vk::imaging::ParseWimXml(bytes, count);
  if (!images) return 0;
  if (images->size() != count) std::abort();
  for (uint32_t i = 0; i < count; ++i) {
    if ((*images)[i].index != i + 1) std::abort();
  }
  return 0;
}
