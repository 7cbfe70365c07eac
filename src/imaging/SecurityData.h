// The security data at the start of an image's metadata: the table of security descriptors that
// the entries refer to by number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Result.h"

namespace vk::imaging {

struct SecurityData {
  uint64_t totalLength = 0;              // rounded up to 8: where the root entry begins
  std::vector<std::string> descriptors;  // self-relative security descriptors, as stored
};

// Decodes the security data at the start of `metadata`. Fails when its length does not fit the
// metadata, the descriptor count or sizes do not fit its length, or a size exceeds 4 GiB.
Result<SecurityData> ParseSecurityData(const std::string& metadata);

}  // namespace vk::imaging
