// Fuzz target for the hash list's text: every input is the contents of a hash list file. Besides
// the sanitizers' findings, the target stops when saving the entries and reading them again
// changes them once more after the first save: the saved form must be a fixed point, or every
// start of the program would rewrite the list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/uHashList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const vk::HashListEntries entries = vk::ParseHashListText(text);
  for (const auto& [name, value] : entries)
    if (name.find('=') != std::string::npos) std::abort();  // split at the first '='
  const std::string saved = vk::FormatHashListText(entries);
  const vk::HashListEntries reread = vk::ParseHashListText(saved);
  if (vk::FormatHashListText(reread) != saved) std::abort();
  return 0;
}
