/*
 * Converts a Device between its text form and the bytes of a device element, in both directions.
 * The bytes are a 16-byte options GUID followed by one descriptor. A file descriptor carries its
 * parent's descriptor in front of the path, so EncodeDevice nests Descriptor calls and
 * ReadDescriptor calls itself. A partition stored by disk identity is carried along as its raw
 * body, so it can be written back although it has no name. Between ParseDeviceText and
 * EncodeDevice the caller has to replace an options alias by its GUID text.
 */
#include "BcdDevice.h"

#include "BcdElements.h"
#include "BcdHive.h"
#include "platform/LittleEndian.h"
#include "platform/Strings.h"

namespace vk::bcd {

namespace {

// Device descriptor types (docs/bcd-store.md).
constexpr uint32_t kDescFile = 3;
constexpr uint32_t kDescBoot = 5;
constexpr uint32_t kDescPartition = 6;
// Partition styles inside a partition descriptor: GPT and MBR identify the partition by its
// disk; the named style keeps the drive letter or volume device name as given.
constexpr uint32_t kStyleGpt = 0;
constexpr uint32_t kStyleMbr = 1;
constexpr uint32_t kStyleNamed = 2;
constexpr size_t kHeader = 16;  // type, flags, size, reserved
constexpr size_t kBody = 56;    // the fixed part of boot and partition descriptors
// The outermost descriptor has depth 0, so depths 0 to 4 are read and 5 is refused, which bounds
// the recursion of ReadDescriptor.
constexpr int kMaxNesting = 4;

uint32_t Get32(std::string_view b, size_t at) {
  return platform::Le32(reinterpret_cast<const uint8_t*>(b.data()) + at);
}
void Put32(std::string& b, size_t at, uint32_t v) {
  platform::StoreLe32(reinterpret_cast<uint8_t*>(b.data()) + at, v);
}

// Puts the header in front of the body and pads a short body with zeros. The size at offset 8
// includes the header: an empty body gives 16 + 56 = 72. The flags and the reserved field stay
// zero.
std::string Descriptor(uint32_t type, std::string body) {
  if (body.size() < kBody) body.resize(kBody, '\0');
  std::string d(kHeader, '\0');
  Put32(d, 0, type);
  Put32(d, 8, static_cast<uint32_t>(kHeader + body.size()));
  return d + body;
}

std::string PartitionDescriptor(const Device& device) {
  // The identity goes first because the name beside it is then only the placeholder "unknown",
  // which must not be stored.
  if (!device.identity.empty()) return Descriptor(kDescPartition, device.identity);
  const std::string& name = device.partition;
  std::string body(kBody, '\0');
  // The style sits at offset 28 of the body and the name follows the 56 fixed bytes;
  // ReadDescriptor looks in the same places.
  Put32(body, 28, kStyleNamed);
  return Descriptor(kDescPartition, body + Utf16Le(name));
}

bool IsDriveLetter(std::string_view s) {
  return s.size() == 2 && s[1] == ':' && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
}
bool IsVolumeName(std::string_view s) {
  // The prefix has 8 characters, so something must follow it. Commas and brackets are refused
  // because they are the delimiters of the ramdisk form.
  return StartsWithNoCase(s, "\\Device\\") && s.size() > 8 && s.find_first_of(",[]") == std::string_view::npos;
}

Result<std::string> PartitionName(std::string_view s, std::string_view whole) {
  if (IsDriveLetter(s)) return ToUpperAscii(s);
  if (IsVolumeName(s)) return std::string(s);
  return MakeError(kErrInvalidParameter, "The device \"" + std::string(whole) +
                                             "\" is malformed: a partition is a drive letter with a colon "
                                             "(C:) or a volume device name (\\Device\\HarddiskVolume1).");
}

// One descriptor at the start of `data`: its kind and, for files, the parent and the path.
Result<Device> ReadDescriptor(std::string_view data, int depth, size_t& used) {
  auto bad = [](const std::string& why) { return MakeError(kErrInvalidParameter, "The device data is malformed (" + why + ")."); };
  if (depth > kMaxNesting) return bad("too deeply nested");
  if (data.size() < kHeader) return bad("too short");
  const uint32_t type = Get32(data, 0);
  const uint32_t size = Get32(data, 8);
  // Both bounds are needed: a size below 16 would make size - kHeader wrap around, and one above
  // data.size() would claim bytes that are not there.
  if (size < kHeader || size > data.size()) return bad("its size does not fit");
  used = size;
  const std::string_view body = data.substr(kHeader, size - kHeader);
  Device d;
  switch (type) {
    case kDescBoot:
      d.kind = Device::Kind::Boot;
      return d;
    case kDescPartition: {
      if (body.size() < kBody) return bad("a partition is too short");
      d.kind = Device::Kind::Partition;
      const uint32_t style = Get32(body, 28);
      if (style == kStyleNamed) {
        d.partition = FromUtf16Le(body.substr(kBody));
        if (!IsDriveLetter(d.partition) && !IsVolumeName(d.partition)) return bad("a partition name is not valid");
      } else if (style == kStyleMbr || style == kStyleGpt) {
        d.partition = "unknown";
        d.identity = std::string(body);
      } else {
        return bad("unknown partition style");
      }
      return d;
    }
    case kDescFile: {
      size_t parentSize = 0;
      auto parent = ReadDescriptor(body, depth + 1, parentSize);
      if (!parent) return parent.error();
      // A file descriptor decodes as Ramdisk, so this leaves only boot and partition descriptors
      // as parents.
      if (parent->kind == Device::Kind::Ramdisk) return bad("a file inside a file");
      d.kind = Device::Kind::Ramdisk;
      d.onBoot = parent->kind == Device::Kind::Boot;
      d.partition = parent->partition;
      d.identity = parent->identity;
      // The nested call has checked parentSize against the length of body, so substr stays in
      // range.
      d.path = FromUtf16Le(body.substr(parentSize));
      if (d.path.empty() || d.path[0] != '\\') return bad("a file path does not start with a backslash");
      return d;
    }
    default:
      return bad("unknown device type " + std::to_string(type));
  }
}

}  // namespace

Result<Device> ParseDeviceText(std::string_view text) {
  const std::string t = Trim(text);
  // The text is stored as UTF-16: it must be valid UTF-8 without control characters, or it
  // would not read back as it was given.
  for (char c : t) {
    // The cast keeps the bytes of non-ASCII characters, 0x80 and above, from comparing as negative
    // numbers where char is signed.
    if (static_cast<unsigned char>(c) < 0x20) {
      return MakeError(kErrInvalidParameter, "The device text contains a control character.");
    }
  }
  if (FromUtf16Le(Utf16Le(t)) != t) return MakeError(kErrInvalidParameter, "The device text is not valid UTF-8.");
  Device d;
  if (EqualsNoCase(t, "boot")) return d;
  if (StartsWithNoCase(t, "partition=")) {
    auto name = PartitionName(std::string_view(t).substr(10), t);
    if (!name) return name.error();
    d.kind = Device::Kind::Partition;
    d.partition = *name;
    return d;
  }
  if (StartsWithNoCase(t, "ramdisk=[")) {
    // The first ']' ends the parent and the last ',' starts the options, so the path may contain
    // commas. In ramdisk=[C:]\a,b.wim,{x} close is 11 and comma is 20, which gives the parent
    // "C:", the path "\a,b.wim" and the options "{x}".
    const size_t close = t.find(']');
    const size_t comma = t.rfind(',');
    if (close == std::string::npos || comma == std::string::npos || comma < close) {
      return MakeError(kErrInvalidParameter, "The device \"" + t + "\" is malformed: a RAM disk is ramdisk=[DRIVE]\\path,{options}.");
    }
    const std::string parent = t.substr(9, close - 9);
    d.kind = Device::Kind::Ramdisk;
    if (EqualsNoCase(parent, "boot")) {
      d.onBoot = true;
    } else {
      auto name = PartitionName(parent, t);
      if (!name) return name.error();
      d.partition = *name;
    }
    d.path = Trim(std::string_view(t).substr(close + 1, comma - close - 1));
    if (d.path.size() < 2 || d.path[0] != '\\') {
      return MakeError(kErrInvalidParameter, "The device \"" + t + "\" is malformed: the file path must start with a backslash.");
    }
    d.options = Trim(std::string_view(t).substr(comma + 1));
    // Only the braces and at least one character between them are required; whether the text names
    // a known object is not decided here.
    if (d.options.size() < 3 || d.options.front() != '{' || d.options.back() != '}') {
      return MakeError(kErrInvalidParameter, "The device \"" + t + "\" is malformed: the options object after the comma is missing.");
    }
    return d;
  }
  return MakeError(kErrInvalidParameter, "The device \"" + t +
                                             "\" is not one this tool knows (boot, partition=, ramdisk=).");
}

std::string EncodeDevice(const Device& device) {
  // GuidBytes reads fixed positions, so an alias must not get this far. Empty options become 16
  // zero bytes, which DecodeDevice turns back into an empty string.
  std::string options = device.options.empty() ? std::string(16, '\0') : GuidBytes(device.options);
  switch (device.kind) {
    case Device::Kind::Boot:
      return options + Descriptor(kDescBoot, {});
    case Device::Kind::Partition:
      return options + PartitionDescriptor(device);
    case Device::Kind::Ramdisk: {
      // The whole parent descriptor, header included, stands before the path, and its own size
      // field tells the reader where the path begins.
      const std::string parent = device.onBoot ? Descriptor(kDescBoot, {}) : PartitionDescriptor(device);
      return options + Descriptor(kDescFile, parent + Utf16Le(device.path));
    }
  }
  return options;
}

Result<Device> DecodeDevice(std::string_view data) {
  // 32 bytes, the GUID and one descriptor header; after this check both substr calls below are in
  // range.
  if (data.size() < 16 + kHeader) return MakeError(kErrInvalidParameter, "The device data is malformed (too short).");
  size_t used = 0;
  auto d = ReadDescriptor(data.substr(16), 0, used);
  if (!d) return d;
  const std::string_view guid = data.substr(0, 16);
  if (guid.find_first_not_of('\0') != std::string_view::npos) d->options = GuidText(guid);
  return d;
}

std::string DeviceText(const Device& device, const std::string& optionsText) {
  switch (device.kind) {
    case Device::Kind::Boot:
      return "boot";
    case Device::Kind::Partition:
      // "unknown" is printed without the prefix. ParseDeviceText refuses it, so this text cannot
      // be typed back in.
      return device.partition == "unknown" ? "unknown" : "partition=" + device.partition;
    case Device::Kind::Ramdisk:
      return "ramdisk=[" + (device.onBoot ? std::string("boot") : device.partition) + "]" + device.path + "," +
             optionsText;
  }
  return "unknown";
}

}  // namespace vk::bcd
