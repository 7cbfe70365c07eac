// Fuzz target for the reader of a Windows program's version resource: DOS header, PE headers,
// section table, resource directory tree and the VS_VERSION_INFO block, all from the file's own
// bytes. Every input is a whole file. Besides the sanitizers' findings, the target stops when a
// version is reported for an input too small to hold the headers that lead to it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/uFileVersion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view image(reinterpret_cast<const char*>(data), size);
  std::optional<vk::FileVersionNumbers> version = vk::ReadFileVersion(image);
  // A DOS header (64 bytes) and a PE signature with its file header (24 bytes) at the least.
  if (version && size < 64 + 24) std::abort();
  if (version) (void)version->Text();
  return 0;
}
