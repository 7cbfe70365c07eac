// errno as an Error with the system's text, and back. A public header of the platform layer for
// Linux code only: the linux/ folders of the other libraries include it when they call the
// system themselves (docs/platform.md, "Public headers").
#pragma once

#include <cerrno>
#include <cstring>
#include <string>

#include "../Result.h"

namespace vk::platform {

inline uint32_t MapErrno(int e) {
  switch (e) {
    case ENOENT:
    case ENOTDIR:
      return kErrFileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return kErrAccessDenied;
    case EBUSY:
    case EWOULDBLOCK:
      return kErrSharingViolation;
    case EINVAL:
      return kErrInvalidParameter;
    default:
      return static_cast<uint32_t>(e);
  }
}

// The errno value behind a code of MapErrno, so that a message is the one of the original
// failure; a code that is no Windows number the platform uses is taken as an errno value.
inline int ErrnoOf(uint32_t code) {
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

inline Error ErrnoError(const std::string& context, int e = errno) {
  return Error{MapErrno(e), context + ": " + std::strerror(e)};
}

}  // namespace vk::platform
