/*
 * Builds the FORMAT and CHKDSK command lines by plain concatenation after cutting trailing
 * delimiters from the drive; the label goes in exactly as given.
 */
#include "disk/uVolumeCommands.h"

#include <string_view>

namespace vk {

namespace {

constexpr std::string_view kLabelForbidden = " \t\"*?/\\|.,;:+=[]<>";

std::string WithoutDelimiter(std::string drive) {
  while (!drive.empty() && (drive.back() == '\\' || drive.back() == '/')) drive.pop_back();
  return drive;
}

}  // namespace

std::string CleanVolumeLabel(const std::string& label) {
  std::string clean;
  // Bytes are compared as unsigned so that those from 0x80 up, such as UTF-8 sequences, are kept;
  // "MY DISK" becomes "MYDISK".
  for (char c : label)
    if (kLabelForbidden.find(c) == std::string_view::npos && static_cast<unsigned char>(c) >= 0x20)
      clean += c;
  return clean;
}

std::string FormatCommandLine(const std::string& drive, const std::string& fileSystem,
                              const std::string& label) {
  return "FORMAT " + WithoutDelimiter(drive) + " /FS:" + fileSystem + " /V:" + label + " /Q /X /Y";
}

std::string CheckCommandLine(const std::string& drive) {
  return "CHKDSK " + WithoutDelimiter(drive) + " /F /X";
}

}  // namespace vk
