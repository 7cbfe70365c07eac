/*
 * Checks a self-relative security descriptor and copies out its parts. ParseSecurityDescriptor
 * reads the head and hands the offsets to SidAt and AclAt, which check the bounds before reading
 * there and return just the bytes the part's own lengths cover. The first fault ends the parse.
 * Each part is checked by itself, so parts may overlap or leave gaps.
 */
#include "imaging/SecurityDescriptor.h"

#include "platform/LittleEndian.h"

namespace vk::imaging {

namespace {

// The revision is at 0, the control flags at 2, and four 32-bit offsets at 4, 8, 12 and 16.
constexpr size_t kHeadSize = 20;

Error Bad(const std::string& what) {
  return MakeError("damaged security descriptor: " + what);
}

// The SID at `offset`: revision 1, at most 15 sub-authorities, all inside the descriptor.
Result<std::string> SidAt(const std::string& bytes, uint32_t offset, const char* what) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  // The order matters: the offset is compared with the size before the subtraction, which could
  // otherwise wrap. The 8 bytes are the fixed part of a SID.
  if (offset < kHeadSize || offset > bytes.size() || bytes.size() - offset < 8) {
    return Bad(std::string("the ") + what + " lies outside it");
  }
  const uint8_t count = p[offset + 1];
  if (p[offset] != 1 || count > 15) return Bad(std::string("the ") + what + " is not a SID");
  // A SID with 5 sub-authorities takes 8 + 20 = 28 bytes.
  const size_t size = 8 + size_t{count} * 4;
  if (bytes.size() - offset < size) return Bad(std::string("the ") + what + " runs past its end");
  return bytes.substr(offset, size);
}

// The ACL at `offset`: revision 2 or 4, a size that covers its head and lies inside the
// descriptor, and entries of at least 4 bytes each that fit that size.
Result<std::string> AclAt(const std::string& bytes, uint32_t offset, const char* what) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  if (offset < kHeadSize || offset > bytes.size() || bytes.size() - offset < 8) {
    return Bad(std::string("the ") + what + " lies outside it");
  }
  const uint8_t revision = p[offset];
  const uint16_t size = platform::Le16(p + offset + 2);
  const uint16_t count = platform::Le16(p + offset + 4);
  if (revision != 2 && revision != 4) return Bad(std::string("the ") + what + " is not an ACL");
  if (size < 8 || size > bytes.size() - offset) {
    return Bad(std::string("the ") + what + " has a size outside it");
  }
  // at never passes size, so size - at cannot wrap. In a list of 28 bytes, one entry of 20 moves
  // it from 8 to 28; a second entry would find no room and fail.
  size_t at = 8;
  for (uint32_t i = 0; i < count; ++i) {
    if (size - at < 4) return Bad(std::string("the entries of the ") + what + " overrun it");
    const uint16_t aceSize = platform::Le16(p + offset + at + 2);
    if (aceSize < 4 || aceSize > size - at) {
      return Bad(std::string("an entry of the ") + what + " has a wrong size");
    }
    at += aceSize;
  }
  // Bytes between the last entry and the stated size are kept.
  return bytes.substr(offset, size);
}

}  // namespace

Result<SecurityDescriptorParts> ParseSecurityDescriptor(const std::string& bytes) {
  if (bytes.size() < kHeadSize) return Bad("it is shorter than its head");
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  SecurityDescriptorParts parts;
  parts.control = platform::Le16(p + 2);
  if (p[0] != 1) return Bad("its revision is not 1");
  // A descriptor in the absolute form holds pointers where this one has offsets.
  if (!(parts.control & kSeSelfRelative)) return Bad("it is not self-relative");
  const uint32_t owner = platform::Le32(p + 4);
  const uint32_t group = platform::Le32(p + 8);
  const uint32_t sacl = platform::Le32(p + 12);
  const uint32_t dacl = platform::Le32(p + 16);
  // An offset of 0 means there is no owner, and the part stays empty; the group works the same
  // way.
  if (owner != 0) {
    auto sid = SidAt(bytes, owner, "owner");
    if (!sid) return sid.error();
    parts.owner = std::move(*sid);
  }
  if (group != 0) {
    auto sid = SidAt(bytes, group, "group");
    if (!sid) return sid.error();
    parts.group = std::move(*sid);
  }
  // A present list at offset 0 is the null list; an absent one's offset means nothing.
  if (parts.saclPresent() && sacl != 0) {
    auto acl = AclAt(bytes, sacl, "system list");
    if (!acl) return acl.error();
    parts.sacl = std::move(*acl);
  }
  if (parts.daclPresent() && dacl != 0) {
    auto acl = AclAt(bytes, dacl, "access list");
    if (!acl) return acl.error();
    parts.dacl = std::move(*acl);
  }
  return parts;
}

}  // namespace vk::imaging
