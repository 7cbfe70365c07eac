// One security descriptor of an image, as its security data stores it: self-relative (the owner,
// group and lists follow the 20-byte head at offsets from its start). The extraction checks it
// here before the system sees it, since the system's own calls trust the lengths inside it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Result.h"

namespace vk::imaging {

inline constexpr uint16_t kSeDaclPresent = 0x0004;
inline constexpr uint16_t kSeSaclPresent = 0x0010;
inline constexpr uint16_t kSeSelfRelative = 0x8000;

// The parts of a descriptor, each as its bytes ("" when the descriptor has none; a present but
// null list, which grants everything, also has "" and its present flag).
struct SecurityDescriptorParts {
  uint16_t control = 0;
  std::string owner;  // a SID
  std::string group;  // a SID
  std::string dacl;   // an ACL
  std::string sacl;   // an ACL
  bool daclPresent() const { return (control & kSeDaclPresent) != 0; }
  bool saclPresent() const { return (control & kSeSaclPresent) != 0; }
};

// Reads a self-relative descriptor. Fails, saying what is wrong, when it is shorter than its
// head, its revision is not 1, it is not self-relative, or an owner, group or list lies outside
// it or is malformed: a SID with more than 15 parts or running past the end, a list whose
// revision is not 2 or 4, whose size is below its head or past the end, or whose entries do not
// fit its size.
Result<SecurityDescriptorParts> ParseSecurityDescriptor(const std::string& bytes);

}  // namespace vk::imaging
