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
  auto print = Utf16LeToUtf8(p + head + printOffset, printSize, false);
  if (!print) return BadReparse("the print name is not UTF-16");
  link.printName = std::move(*print);
  return link;
}

namespace {

// The length of the NT device prefix of an absolute link target ("\??\C:", "\Device\X"), 0
// when there is none: what follows it is the path on the device.
size_t DevicePrefixLength(const std::string& target) {
  for (const char* prefix : {"\\??\\", "\\DosDevices\\", "\\Device\\"}) {
    const std::string p(prefix);
    if (target.compare(0, p.size(), p) != 0) continue;
    size_t at = p.size();
    while (at < target.size() && target[at] == '\\') ++at;
    while (at < target.size() && target[at] != '\\') ++at;
    return at;
  }
  return 0;
}

}  // namespace

std::string PosixLinkTarget(const ReparseLink& link, bool fixed, const std::string& root) {
  std::string target = link.target;
  if (!link.relative) {
    // An NT path names a device first ("\??\C:\…", "\Device\HarddiskVolume1\…"); what follows
    // the device is the path on it.
    target.erase(0, DevicePrefixLength(target));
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

WindowsLinkNames WindowsLinkTarget(const ReparseLink& link, bool fixed, const std::string& root) {
  if (link.relative || !fixed || root.empty()) return {link.target, link.printName};
  std::string base = root;
  for (char& c : base) {
    if (c == '/') c = '\\';
  }
  while (base.size() > 1 && base.back() == '\\') base.pop_back();
  std::string rest = link.target.substr(DevicePrefixLength(link.target));
  if (rest.empty() || rest.front() != '\\') rest.insert(0, 1, '\\');
  const std::string path = base + rest;
  // A share is named "\\server\share" to users and "\??\UNC\server\share" to the system.
  if (path.compare(0, 2, "\\\\") == 0) return {"\\??\\UNC\\" + path.substr(2), path};
  return {"\\??\\" + path, path};
}

Result<std::string> EncodeReparseLink(uint32_t tag, const WindowsLinkNames& names, bool relative) {
  if (tag != kReparseTagSymlink && tag != kReparseTagMountPoint) {
    return MakeError(kErrInvalidParameter, "only symbolic links and junctions are encoded");
  }
  auto substituteText = Utf8ToUtf16Le(names.substitute);
  if (!substituteText) return substituteText.error();
  auto printText = Utf8ToUtf16Le(names.print);
  if (!printText) return printText.error();
  const std::string& substitute = *substituteText;
  const std::string& print = *printText;
  const size_t head = tag == kReparseTagSymlink ? 12 : 8;
  // A junction's names end with a terminator each, as the system writes them; a symbolic
  // link's do not.
  const size_t terminator = tag == kReparseTagMountPoint ? 2 : 0;
  const size_t total = head + substitute.size() + print.size() + 2 * terminator;
  if (total + 8 > (1u << 14)) {
    return MakeError(kErrInvalidParameter,
                     "the link target \"" + names.substitute + "\" is too long");
  }
  std::string data;
  auto le16 = [&data](size_t v) {
    data += static_cast<char>(v & 0xFF);
    data += static_cast<char>((v >> 8) & 0xFF);
  };
  le16(0);
  le16(substitute.size());
  le16(substitute.size() + terminator);
  le16(print.size());
  if (tag == kReparseTagSymlink) {
    data += static_cast<char>(relative ? kSymlinkRelative : 0);
    data += std::string(3, '\0');
  }
  data += substitute + std::string(terminator, '\0') + print + std::string(terminator, '\0');
  return data;
}

}  // namespace vk::imaging
