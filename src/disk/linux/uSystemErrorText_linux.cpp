#include <cerrno>
#include <cstring>

#include "disk/uSystemErrorText.h"
#include "platform/Result.h"

namespace vk {

namespace {

// The errno value the platform layer maps to each Windows-numbered code (PosixError.h and the
// process facility), so that the message is the one of the original failure.
int ErrnoOf(uint32_t code) {
  switch (code) {
    case kErrFileNotFound: return ENOENT;
    case kErrAccessDenied: return EACCES;
    case kErrSharingViolation: return EBUSY;
    case kErrInvalidParameter: return EINVAL;
    case kErrNotSupported: return EOPNOTSUPP;
    case kErrTimeout: return ETIMEDOUT;
    case kErrCancelled: return ECANCELED;
    default: return static_cast<int>(code);
  }
}

}  // namespace

std::string SystemErrorText(uint32_t code) {
  const int e = ErrnoOf(code);
  if (e <= 0 || e > 4095) return "error " + std::to_string(code);
  return std::strerror(e);
}

}  // namespace vk
