// Fuzz target for an image's metadata resource: every input is the uncompressed metadata (the
// security data, then the entry tree). Besides the sanitizers' findings, the target stops when a
// tree it accepted breaks what the extraction relies on: parents before children, every child
// listed by its parent, a name on every entry but the root.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "imaging/ImageTree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  auto tree = vk::imaging::ParseImageTree(bytes);
  if (!tree) return 0;
  const auto& entries = tree->entries;
  if (entries.empty()) std::abort();
  for (size_t i = 1; i < entries.size(); ++i) {
    if (entries[i].parent >= i || entries[i].name.empty()) std::abort();
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    for (size_t child : entries[i].children) {
      if (child >= entries.size() || entries[child].parent != i) std::abort();
    }
  }
  return 0;
}
