/*
 * Checks one path component rule by rule and returns the first broken rule as a phrase for an
 * error message, so the order of the tests decides which reason is reported.
 */
#include "imaging/EntryNames.h"

#include "platform/Strings.h"

namespace vk::imaging {

std::string UnsafeNameReason(const std::string& name) {
  if (name.empty()) return "an empty name";
  if (name.find_first_not_of(". ") == std::string::npos) return "a name of only dots and spaces";
  for (char c : name) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for control
    // characters below 0x20.
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\') return "a folder separator in a name";
    if (c == ':') return "a ':' in a name (a drive letter or an alternate stream)";
    if (u < 0x20 || u == 0x7F) return "a control character in a name";
  }
  // Windows opens the device for these names whatever extension follows, and ignores trailing
  // spaces and dots before it decides.
  std::string stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  const std::string upper = ToUpperAscii(stem);
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* device : kDevices) {
    if (upper == device) return "the device name " + upper;
  }
  // The exact size keeps longer stems out: "com1.txt" gives "COM1" and is refused, while "COM10"
  // and "COM0" pass.
  if (upper.size() == 4 && (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) &&
      upper[3] >= '1' && upper[3] <= '9') {
    return "the device name " + upper;
  }
  return {};
}

}  // namespace vk::imaging
