// Symbolic links and junctions as an image stores them: the reparse data (without its 8-byte
// head, whose tag the entry keeps) holds the link's target as a Windows NT path. On a system
// with POSIX links the target is translated: a relative link keeps its path with the separators
// turned, an absolute one loses its NT device prefix ("\??\C:") and, when the image was captured
// with its absolute links made relative to the image's root, is placed under the target folder.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Result.h"

namespace vk::imaging {

inline constexpr uint32_t kReparseTagSymlink = 0xA000000C;
inline constexpr uint32_t kReparseTagMountPoint = 0xA0000003;  // a junction
// The entry's reparse flag that says an absolute target was left as the system had it.
inline constexpr uint16_t kReparseNotFixed = 0x0001;
// The header flag of images whose absolute links were made relative to the image's root.
inline constexpr uint32_t kHdrReparseFixups = 0x00000080;

struct ReparseLink {
  uint32_t tag = 0;
  bool relative = false;   // a symbolic link with the relative flag
  std::string target;      // the substitute name, UTF-8, as stored
  std::string printName;   // the name shown to users, UTF-8, as stored
};

// Decodes the reparse data of a link with reparse tag `tag`. Fails for another tag, data too
// short for its fields, odd name sizes or offsets, names that run past the data, or a name that
// is not UTF-16.
Result<ReparseLink> ParseReparseLink(uint32_t tag, const std::string& data);

// The target a POSIX symbolic link gets for `link`. `fixed`: the image made this absolute target
// relative to its root, which `root` (the absolute path of the folder extracted into) then
// precedes.
std::string PosixLinkTarget(const ReparseLink& link, bool fixed, const std::string& root);

// The names a Windows link gets for `link`: unchanged, unless `fixed`, when the absolute target
// the image made relative to its root is placed under `root` (an absolute Windows path, "C:\x"
// or "\\server\share\x"): the substitute name becomes the NT path "\??\<root><path>" and the
// print name "<root><path>".
struct WindowsLinkNames {
  std::string substitute;
  std::string print;
};
WindowsLinkNames WindowsLinkTarget(const ReparseLink& link, bool fixed, const std::string& root);

// The reparse data (without its 8-byte head) of a link with tag `tag`, the two names and, for a
// symbolic link, the relative flag: the form ParseReparseLink reads. Fails when a name is too
// long for the 16-bit sizes of the format (the whole data must stay below 16 KiB).
Result<std::string> EncodeReparseLink(uint32_t tag, const WindowsLinkNames& names, bool relative);

}  // namespace vk::imaging
