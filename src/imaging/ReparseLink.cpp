#include "imaging/ReparseLink.h"

#include "imaging/Utf16.h"
#include "platform/LittleEndian.h"

namespace vk::imaging {

namespace {

constexpr uint32_t kSymlinkRelative = 0x1;

Error BadReparse(const std::string& what) { return MakeError("damaged reparse data: " + what); }

}  // namespace

Result<ReparseLink> ParseReparseLink(uint32_t tag, const std::string& data) {
  if (tag != kReparseTagSymlink && tag != kReparseTagMountPoint) {
    return BadReparse("it is not a symbolic link or junction");
  }
  // Offsets and sizes of the substitute and print names, then (symbolic links only) the flags.
  const size_t head = tag == kReparseTagSymlink ? 12 : 8;
  if (data.size() < head) return BadReparse("it is too short for its fields");
  const auto* p = reinterpret_cast<const uint8_t*>(data.data());
  const uint16_t offset = platform::Le16(p);
  const uint16_t size = platform::Le16(p + 2);
  const uint16_t printOffset = platform::Le16(p + 4);
  const uint16_t printSize = platform::Le16(p + 6);
  if ((offset | size | printOffset | printSize) & 1) return BadReparse("a name is not aligned");
  if (head + size_t{offset} + size > data.size() || head + size_t{printOffset} + printSize > data.size()) {
    return BadReparse("a name runs past the data");
  }
  ReparseLink link;
  link.tag = tag;
  link.relative = tag == kReparseTagSymlink && (platform::Le32(p + 8) & kSymlinkRelative);
  auto target = Utf16LeToUtf8(p + head + offset, size, false);
  if (!target) return BadReparse("the target is not UTF-16");
  link.target = std::move(*target);
  return link;
}

std::string PosixLinkTarget(const ReparseLink& link, bool fixed, const std::string& root) {
  std::string target = link.target;
  if (!link.relative) {
    // An NT path names a device first ("\??\C:\…", "\Device\HarddiskVolume1\…"); what follows
    // the device is the path on it.
    for (const char* prefix : {"\\??\\", "\\DosDevices\\", "\\Device\\"}) {
      const std::string p(prefix);
      if (target.compare(0, p.size(), p) != 0) continue;
      size_t at = p.size();
      while (at < target.size() && target[at] == '\\') ++at;
      while (at < target.size() && target[at] != '\\') ++at;
      target.erase(0, at);
      break;
    }
  }
  // The separators swap, so that a backslash in a POSIX link's name survives the round trip.
  for (char& c : target) {
    if (c == '\\') {
      c = '/';
    } else if (c == '/') {
      c = '\\';
    }
  }
  if (!link.relative && fixed && !root.empty()) return root + target;
  return target.empty() ? "/" : target;
}

}  // namespace vk::imaging
