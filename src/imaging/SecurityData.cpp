/*
 * Splits the front of an image's metadata into security descriptors: two 32-bit numbers, then a
 * 64-bit size for each descriptor, then the descriptors back to back in the same order.
 */
#include "imaging/SecurityData.h"

#include "platform/LittleEndian.h"

namespace vk::imaging {

Result<SecurityData> ParseSecurityData(const std::string& metadata) {
  const auto* p = reinterpret_cast<const uint8_t*>(metadata.data());
  if (metadata.size() < 8) return MakeError("damaged image metadata: no room for the security data");
  SecurityData sd;
  // A stated length of 20 becomes 24. Widening to 64 bits before adding 7 keeps lengths near 4 GiB
  // from wrapping.
  const uint32_t stated = platform::Le32(p);
  const uint32_t count = platform::Le32(p + 4);
  // A length of 0 stands for the eight bytes of the two counts themselves.
  sd.totalLength = stated == 0 ? 8 : (static_cast<uint64_t>(stated) + 7) & ~uint64_t{7};
  if (sd.totalLength > metadata.size()) {
    return MakeError("damaged image metadata: the security data is longer than the metadata");
  }
  // Tested before the reserve below, so a damaged count cannot claim more memory than the data
  // justifies.
  const uint64_t fixed = 8 + static_cast<uint64_t>(count) * 8;
  if (fixed > sd.totalLength) {
    return MakeError("damaged image metadata: " + std::to_string(count) +
                     " security descriptors do not fit the security data");
  }
  uint64_t position = fixed;
  sd.descriptors.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t size = platform::Le64(p + 8 + static_cast<uint64_t>(i) * 8);
    // position never passes totalLength, so the subtraction cannot wrap. A size of 0 still adds an
    // empty descriptor, which keeps the later numbers right.
    if (size > UINT32_MAX || size > sd.totalLength - position) {
      return MakeError("damaged image metadata: security descriptor " + std::to_string(i) +
                       " does not fit the security data");
    }
    sd.descriptors.emplace_back(metadata.substr(static_cast<size_t>(position), static_cast<size_t>(size)));
    position += size;
  }
  return sd;
}

}  // namespace vk::imaging
