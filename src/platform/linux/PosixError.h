// errno as an Error with the system's text.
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

inline Error ErrnoError(const std::string& context, int e = errno) {
  return Error{MapErrno(e), context + ": " + std::strerror(e)};
}

}  // namespace vk::platform
